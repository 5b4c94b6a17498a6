#pragma once
// The local clean-up server: llama.cpp's "llama-server", started as a hidden
// child process on a free loopback port, waited for until it answers, and then
// used as a clean-up back end whose token budget keeps every request inside the
// server's context. A LocalLlm owns its server: dropping it kills the process.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/clock.h"
#include "core/base/outcomes.h"
#include "core/byo/client.h"
#include "core/cleanup/dictionary.h"
#include "core/net/http.h"
#include "core/os/os.h"
#include "core/store/diagnostic_log.h"

namespace sprelo {

// The clean-up model's file in the folder "models" of the data directory.
inline constexpr std::string_view LOCAL_LLM_MODEL_FILE = "Qwen3-1.7B-Q4_K_M.gguf";

// Where the server executable and its model are.
struct LlmPaths {
  std::filesystem::path server;  // llama_server_path of the executable's folder
  std::filesystem::path model;   // the data directory, "models", LOCAL_LLM_MODEL_FILE
};

// The folder joined with "llama" and "llama-server.exe".
std::filesystem::path llama_server_path(const std::filesystem::path& folder);

// The paths the program uses: the server beside its executable, the model in
// the data directory.
LlmPaths default_llm_paths(const std::filesystem::path& executable_folder, const std::filesystem::path& data_dir);

// True when both files exist.
bool llm_files_present(const LlmPaths& paths);

// What the settings window says when the local clean-up cannot run from this
// program folder because the server is not beside the program, in the
// interface language; none when the server is there.
std::optional<std::string> local_cleanup_unavailable(const std::filesystem::path& executable_folder);

// The log line of the same fact, with the path looked at.
std::string local_cleanup_unavailable_line(const std::filesystem::path& server);

// One running server, spoken to as an OpenAI-compatible endpoint on
// 127.0.0.1. Not copyable or movable: exactly one owner stops the server.
class LocalLlm final : public CleanupBackend {
 public:
  // Takes over `server`, which listens (or will) on `port`. Requests use an
  // agent with `timeout_ms`, the model "sprelo-repair", no key, and ask the
  // model not to think. The prompt tokens start at 0.
  LocalLlm(ChildProcess server, std::uint16_t port, std::string system_prompt, std::uint32_t context_size,
           std::uint64_t timeout_ms);
  // Kills the server and waits for it; failures of either are ignored.
  ~LocalLlm() override;
  LocalLlm(const LocalLlm&) = delete;
  LocalLlm& operator=(const LocalLlm&) = delete;

  // cleanup_via_local_llm of this server.
  ChatOutcome clean(std::string_view text) const override;

  // The client record of every request to the server: base URL
  // "http://127.0.0.1:{port}", its agent, time-out and the system prompt.
  const EndpointClient& client() const { return client_; }
  const std::string& system_prompt() const { return client_.system_prompt; }
  std::uint16_t port() const { return port_; }
  std::uint32_t context_size() const { return context_size_; }
  std::uint32_t prompt_tokens() const { return prompt_tokens_; }
  void set_prompt_tokens(std::uint32_t tokens) { prompt_tokens_ = tokens; }
  std::uint64_t server_process_id() const { return server_.id(); }
  const ChildProcess& server() const { return server_; }

 private:
  ChildProcess server_;
  std::uint16_t port_;
  std::uint32_t context_size_;
  std::uint32_t prompt_tokens_ = 0;
  EndpointClient client_;
};

// The clock and the pause of the health wait. Tests pass their own, so that
// the deadline can pass without waiting for it.
struct HealthPacing {
  MonotonicClock now = std::chrono::steady_clock::now;
  Sleeper pause = sleep_on_this_thread;
};

// What starting the server reads of the engine, and the engine's slot where
// the running server is kept (at most one). The engine passes its own fields.
struct LocalLlmHost {
  const DiagnosticLog& log;
  std::span<const Entry> dictionary;     // the custom words; their canonical forms go into the prompt
  std::uint32_t decode_threads;          // the speech-to-text thread count, reused for the server
  std::unique_ptr<LocalLlm>& local_llm;  // the slot
};

// Starts the server with `context_size` tokens of context and `timeout_ms`
// per request, waits until it is healthy, counts its prompt, warms it up and
// puts it into the host's slot, replacing (and so stopping) an earlier one.
// True when started; false, after logging "llm: not enabled (server binary or
// model missing)", when a file is missing; an error when the start failed, in
// which case the slot is left as it was and no new server keeps running.
// Call it on the thread that owns the engine for the whole run: the server
// is killed when the thread that started it ends.
std::expected<bool, EngineError> start_local_llm(LocalLlmHost host, const LlmPaths& paths,
                                                 std::uint32_t context_size, std::uint64_t timeout_ms,
                                                 const HealthPacing& pacing = {});

// A TCP port of 127.0.0.1 that was free a moment ago; errors of kind Stt:
// "no free loopback port: {}" or "port lookup: {}".
std::expected<std::uint16_t, EngineError> free_loopback_port();

// Asks "/health" of the server on its port every 200 ms (1 s time-out each)
// until a 2xx answer while its process still runs: another program on the
// port may answer as well, and only our own server counts. Stt errors:
// "llama-server exited before it was ready (exit code {})" at once when the
// process has ended, "local LLM did not become ready in time" once 90 s have
// passed since the call began.
std::expected<void, EngineError> wait_until_healthy(const LocalLlm& llm, const HealthPacing& pacing);

// The token count of `text` from the server's "/tokenize", or nothing when the
// request or its answer fails, an answer longer than ENDPOINT_MAX_BODY_BYTES
// among them. The status is not examined.
std::optional<std::uint32_t> count_tokens(const HttpAgent& agent, const EndpointClient& client, std::string_view text);

// count_tokens of the server's system prompt, or the estimate when it fails
// or the server process no longer runs.
std::uint32_t count_prompt_tokens(const LocalLlm& llm);

// One clean-up of "The report is ready.", whose outcome does not matter: the
// first request of a server is slow, and it should not be a user's.
void warm_up_local_llm(const LocalLlm& llm);

// One repair by the server. When its process no longer runs, Unreachable
// without any request: whatever answers on its port now is not ours. A text of
// n tokens (counted, or estimated as two thirds of its Unicode scalar values)
// leaves a budget of context - prompt tokens - 24 - n (never below 0); a budget
// below max(n, 32) gives TooLong without a chat request, otherwise the chat
// request asks for at most the budget.
ChatOutcome cleanup_via_local_llm(const LocalLlm& llm, std::string_view text);

}  // namespace sprelo
