/*
 * Runs a bundled llama-server on a loopback port as the local clean-up back end, and sizes each
 * request to fit its context. start_local_llm checks the files and builds the system prompt from
 * the dictionary's canonical terms. It then spawns the server, polls its health path, counts the
 * prompt's tokens once and sends one warm-up repair before handing the LocalLlm to the host. Each
 * clean counts the text's tokens through the server, or estimates them, and asks for an answer no
 * longer than the context has left. The LocalLlm owns the process and stops it when destroyed.
 */
#include "core/byo/local_llm.h"

#include <algorithm>
#include <format>
#include <ranges>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/byo/chat.h"
#include "core/byo/repair_prompt.h"
#include "core/i18n/strings.h"
#include "core/text/path_text.h"
#include "core/text/strict_json.h"
#include "core/text/unicode.h"

namespace sprelo {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view SERVER_FOLDER = "llama";
constexpr std::string_view SERVER_FILE = "llama-server.exe";
constexpr std::string_view MODELS_FOLDER = "models";
constexpr std::string_view SERVER_MODEL_NAME = "sprelo-repair";
constexpr std::string_view TOKENIZE_PATH = "/tokenize";
constexpr std::string_view HEALTH_PATH = "/health";
constexpr std::string_view WARM_UP_TEXT = "The report is ready.";

// The health wait gives up after 90 s in all, pausing 200 ms between polls of at most 1 s each;
// the deadline is checked only before a poll, so the last poll can run past it.
constexpr std::chrono::seconds HEALTH_DEADLINE{90};
constexpr std::chrono::milliseconds HEALTH_PAUSE{200};
constexpr std::uint64_t HEALTH_TIMEOUT_MS = 1000;

// Tokens kept free beyond the prompt and the text, for the chat template's own.
constexpr std::uint32_t TEMPLATE_TOKENS = 24;
// The smallest answer worth asking for.
constexpr std::uint32_t MIN_ANSWER_TOKENS = 32;

std::string base_url_of(std::uint16_t port) { return std::format("http://127.0.0.1:{}", port); }

// The local server has no key, is always on loopback, is asked not to think, and has a fixed model
// name.
EndpointClient server_client(std::uint16_t port, std::string system_prompt, std::uint64_t timeout_ms) {
  return new_endpoint_client(base_url_of(port), std::string(SERVER_MODEL_NAME), std::nullopt, timeout_ms,
                             /*external=*/false, /*thinking_off=*/true, std::move(system_prompt));
}

// Floors at zero instead of wrapping: saturating_sub(10, 30) is 0.
std::uint32_t saturating_sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

// Two thirds of the text's Unicode scalar values: a rough count that errs on
// the long side for English, used when the server cannot count.
std::uint32_t estimated_tokens(std::string_view text) {
  const auto scalars = static_cast<std::uint64_t>(std::ranges::distance(Utf8Scalars(text)));
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(2 * scalars / 3, UINT32_MAX));
}

// Our server still runs: the system could tell, and the process has not ended.
bool server_runs(const LocalLlm& llm) {
  const auto ended = llm.server().exit_code();
  return ended && !ended->has_value();
}

std::uint32_t tokens_of(const LocalLlm& llm, std::string_view text) {
  if (!server_runs(llm)) return estimated_tokens(text);
  // A running server that fails to count falls back to the estimate, so a count is always
  // returned.
  return count_tokens(llm.client().agent, llm.client(), text).value_or(estimated_tokens(text));
}

std::vector<std::string> server_arguments(const LlmPaths& paths, std::uint16_t port, std::uint32_t threads,
                                          std::uint32_t context_size) {
  return {"--model",        paths.model.string(),
          "--host",         "127.0.0.1",
          "--port",         std::to_string(port),
          "--threads",      std::to_string(threads < 2 ? 1 : threads),
          "--ctx-size",     std::to_string(context_size),
          "--parallel",     "1",
          "--cache-type-k", "q8_0",
          "--cache-type-v", "q8_0"};
}

EngineError launch_error(const SpawnFailure& failure) {
  if (failure.not_found) {
    return EngineError::stt(std::format("llama-server not found at the bundled path: {}", failure.text));
  }
  return EngineError::stt(std::format("llama-server failed to start: {}", failure.text));
}

std::uint64_t whole_ms_since(std::chrono::steady_clock::time_point start, const HealthPacing& pacing) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(pacing.now() - start);
  // A clock reading earlier than start gives 0 instead of a wrapped huge number.
  return static_cast<std::uint64_t>(std::max<std::chrono::milliseconds::rep>(elapsed.count(), 0));
}

}  // namespace

std::filesystem::path llama_server_path(const std::filesystem::path& folder) {
  return folder / SERVER_FOLDER / SERVER_FILE;
}

LlmPaths default_llm_paths(const std::filesystem::path& executable_folder, const std::filesystem::path& data_dir) {
  return {llama_server_path(executable_folder), data_dir / MODELS_FOLDER / LOCAL_LLM_MODEL_FILE};
}

bool llm_files_present(const LlmPaths& paths) {
  std::error_code error;
  // With the error_code overload a failed check does not throw; a path that cannot be checked
  // counts as absent.
  return std::filesystem::exists(paths.server, error) && std::filesystem::exists(paths.model, error);
}

std::optional<std::string> local_cleanup_unavailable(const std::filesystem::path& executable_folder) {
  const std::filesystem::path server = llama_server_path(executable_folder);
  std::error_code error;
  // Only the server binary is checked here; a missing model does not produce this notice.
  if (std::filesystem::exists(server, error)) return std::nullopt;
  // A path reads left to right in every language: isolated, it keeps its
  // first character at its start inside a right-to-left sentence too.
  return translate_with("llm.server_missing",
                        "Smart-fix is not available in this copy of Sprelo: its local model server is missing "
                        "({path}). Dictations are cleaned up by the rules only.",
                        {{"path", "\u2066" + lossy_path_text(server) + "\u2069"}});
}

std::string local_cleanup_unavailable_line(const std::filesystem::path& server) {
  return std::format("llm: local clean-up unavailable, llama-server not found at {} — cleanup stays rules-only",
                     lossy_path_text(server));
}

LocalLlm::LocalLlm(ChildProcess server, std::uint16_t port, std::string system_prompt, std::uint32_t context_size,
                   std::uint64_t timeout_ms)
    : server_(std::move(server)),
      port_(port),
      context_size_(context_size),
      client_(server_client(port, std::move(system_prompt), timeout_ms)) {}

// Kills the server and then waits for it, ignoring both results, since a destructor has no way to
// report them.
LocalLlm::~LocalLlm() {
  (void)server_.kill();
  (void)server_.wait();
}

ChatOutcome LocalLlm::clean(std::string_view text) const { return cleanup_via_local_llm(*this, text); }

std::expected<bool, EngineError> start_local_llm(LocalLlmHost host, const LlmPaths& paths,
                                                 std::uint32_t context_size, std::uint64_t timeout_ms,
                                                 const HealthPacing& pacing) {
  // Missing files are no error: the skip is logged, clean-up stays off and the result is false.
  if (!llm_files_present(paths)) {
    append_log_line(host.log, "llm: not enabled (server binary or model missing)");
    return false;
  }
  const auto terms = host.dictionary | std::views::transform(&Entry::canonical) | std::ranges::to<std::vector>();
  std::string system_prompt = build_cleanup_prompt(repair_prompt(), terms);
  // Timing starts before the port lookup and spawn, so the logged time covers the launch, the
  // health wait, the counting and the warm-up.
  const auto start = pacing.now();

  if (!llm_files_present(paths)) {
    return std::unexpected(EngineError::not_implemented("local LLM: server binary or model missing"));
  }
  const auto port = free_loopback_port();
  if (!port) return std::unexpected(port.error());
  const auto arguments = server_arguments(paths, *port, host.decode_threads, context_size);
  auto server = spawn_hidden_process(paths.server, arguments);
  if (!server) return std::unexpected(launch_error(server.error()));

  // From here on the server is owned: every way out without it stops it.
  auto llm = std::make_unique<LocalLlm>(std::move(*server), *port, std::move(system_prompt), context_size, timeout_ms);
  // A failed health wait returns here, and the destructor of llm stops the server.
  if (auto healthy = wait_until_healthy(*llm, pacing); !healthy) return std::unexpected(healthy.error());
  // Counted after health so the server's tokenizer can be used; every later clean subtracts this
  // count.
  llm->set_prompt_tokens(count_prompt_tokens(*llm));
  // A failed warm-up does not stop the start.
  warm_up_local_llm(*llm);
  append_log_line(host.log,
                  std::format("llm: ready on loopback port {} in {} ms", *port, whole_ms_since(start, pacing)));
  // The host receives the server only once it has answered health and been warmed up.
  host.local_llm = std::move(llm);
  return true;
}

std::expected<std::uint16_t, EngineError> free_loopback_port() {
  auto port = free_loopback_tcp_port();
  if (port) return *port;
  if (port.error().step == PortFailure::Step::Lookup) {
    return std::unexpected(EngineError::stt(std::format("port lookup: {}", port.error().text)));
  }
  return std::unexpected(EngineError::stt(std::format("no free loopback port: {}", port.error().text)));
}

std::expected<void, EngineError> wait_until_healthy(const LocalLlm& llm, const HealthPacing& pacing) {
  const auto deadline = pacing.now() + HEALTH_DEADLINE;
  // A separate agent with a 1 s time-out, so one hung poll cannot use up the whole deadline.
  const HttpAgent agent = new_http_agent(HEALTH_TIMEOUT_MS);
  const HttpRequest request{.method = HttpMethod::Get, .url = base_url_of(llm.port()) + std::string(HEALTH_PATH)};
  while (pacing.now() < deadline) {
    // A server that ended (a model it could not load, a port already taken)
    // will never answer: there is nothing to wait for.
    if (const auto ended = llm.server().exit_code(); ended && ended->has_value()) {
      return std::unexpected(
          EngineError::stt(std::format("llama-server exited before it was ready (exit code {})", **ended)));
    }
    const auto answer = ask_endpoint(agent, request, BodyRead::None);
    // Asked after the answer: a program that holds the port answers as well,
    // and its answer must not count once our server is gone.
    if (answer && answer->head.status >= 200 && answer->head.status <= 299 && server_runs(llm)) return {};
    // A failed or non-2xx poll, or one answered after the server ended, waits 200 ms and tries
    // again.
    pacing.pause(HEALTH_PAUSE);
  }
  return std::unexpected(EngineError::stt("local LLM did not become ready in time"));
}

std::optional<std::uint32_t> count_tokens(const HttpAgent& agent, const EndpointClient& client, std::string_view text) {
  HttpRequest request{.method = HttpMethod::Post,
                      .url = std::string(client.base_url.substr(0, client.base_url.find_last_not_of('/') + 1))};
  request.url += TOKENIZE_PATH;
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = Json::object({{"content", text}}).dump(-1, ' ', false, Json::error_handler_t::replace);

  // Whatever the status: the body alone says whether the server counted.
  const auto answer = ask_endpoint(agent, request, BodyRead::Any);
  // No answer at all, or a body that broke or passed the bound, means the server did not count.
  if (!answer || !answer->body) return std::nullopt;
  const auto root = parse_json(*answer->body, DuplicateKeys::Refuse);
  if (!root || root->kind() != JsonValue::Kind::Object) return std::nullopt;
  const JsonValue* tokens = root->find("tokens");
  if (tokens == nullptr || tokens->kind() != JsonValue::Kind::Array) return std::nullopt;
  // The count is the number of elements in "tokens", whatever they hold, clamped to 32 bits.
  return static_cast<std::uint32_t>(std::min<std::size_t>(tokens->elements().size(), UINT32_MAX));
}

std::uint32_t count_prompt_tokens(const LocalLlm& llm) { return tokens_of(llm, llm.system_prompt()); }

void warm_up_local_llm(const LocalLlm& llm) { (void)cleanup_via_local_llm(llm, WARM_UP_TEXT); }

ChatOutcome cleanup_via_local_llm(const LocalLlm& llm, std::string_view text) {
  // A server that ended or cannot be checked gives Unreachable with no reason, and no request is
  // sent.
  if (!server_runs(llm)) return ChatOutcome::unreachable();
  const std::uint32_t tokens = tokens_of(llm, text);
  // Each subtraction floors at 0. With a 4096-token context, a 600-token prompt and a 1000-token
  // text, 4096 − 600 − 24 − 1000 = 2472 becomes max_tokens; a 1800-token text leaves 1672, less
  // than 1800, so it is TooLong.
  const std::uint32_t budget =
      saturating_sub(saturating_sub(saturating_sub(llm.context_size(), llm.prompt_tokens()), TEMPLATE_TOKENS), tokens);
  // The answer needs room for at least as many tokens as the text, and never fewer than 32: a
  // 10-token text still needs 32.
  if (budget < std::max(tokens, MIN_ANSWER_TOKENS)) return ChatOutcome::too_long();
  return chat_via_endpoint(llm.client().agent, llm.client(), llm.system_prompt(), text, budget);
}

}  // namespace sprelo
