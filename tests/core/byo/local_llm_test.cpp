/*
 * Tests the local model server used for cleanup. It covers where the server's files are expected,
 * the messages shown when the server binary is absent, and token counting through the server's
 * /tokenize route. It also covers the token budget LocalLlm::clean computes from the context size,
 * the server process's lifetime, the health wait, and start_local_llm against both the real llama
 * server and shell scripts that play broken ones. ServerStandIn and LoopbackHttpServer answer HTTP
 * in-process, test_child and the scripts give LocalLlm a real process to own, and FakePacing
 * replaces the clock.
 */
#include "core/byo/local_llm.h"

#ifndef _WIN32
#include <signal.h>
#endif

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <format>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/byo/repair_prompt.h"
#include "core/text/path_text.h"
#include "tests/support/assets.h"
#include "tests/support/byo_printers.h"
#include "tests/support/endpoint_stub.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/http_server.h"
#include "tests/support/llama_server.h"
#include "tests/support/log_lines.h"
#include "tests/support/processes.h"

namespace sprelo {
namespace {

using namespace std::chrono_literals;
using testing::EndpointStub;
using testing::EnvironmentValue;
using testing::LoopbackHttpServer;
using testing::TempDir;
using testing::logged_messages;
using testing::process_runs;

// A clock that only moves when the health wait pauses, so a 90 s deadline
// passes at once. `before_first_pause` runs once, for a test that must let a
// real process get going before the wait gives up.
struct FakePacing {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1000h;
  std::vector<std::chrono::milliseconds> pauses;
  std::function<void()> before_first_pause = [] {};

  // The first function reads the fake time. The second is the pause: it runs before_first_pause
  // before the first pause only, records the length, and moves the clock forward by it instead of
  // sleeping.
  HealthPacing pacing() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds pause) {
              if (pauses.empty()) before_first_pause();
              pauses.push_back(pause);
              now += pause;
            }};
  }
};

// A child that stands for a server process, the same on every system.
ChildProcess test_child(std::vector<std::string> arguments) {
  // The first argument chooses what the helper program does, such as "sleep" or "exit".
  auto child = spawn_hidden_process(SPRELO_TEST_CHILD, arguments);
  EXPECT_TRUE(child.has_value()) << child.error().text;
  return std::move(*child);
}

// One that only sleeps.
ChildProcess sleeping_child() { return test_child({"sleep", "30"}); }

// A stand-in for the server whose "/tokenize" answer the test sets, and which
// records the token limit of every chat request it gets.
class ServerStandIn {
 public:
  ServerStandIn()
      : server_([this](httplib::Server& routes) {
          // Each /tokenize request gets the status and body last set by tokenize_answers, and an
          // empty body is not sent at all. The starting status of 404 makes every count fail until
          // a test sets another.
          routes.Post("/tokenize", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            response.status = tokenize_status_;
            if (!tokenize_body_.empty()) response.set_content(tokenize_body_, "application/json");
          });
          routes.Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            // Every chat request body is kept in order, so a test can check the token limit and
            // messages of the last one.
            chat_bodies_.push_back(nlohmann::json::parse(request.body));
            response.set_content(R"({"choices":[{"message":{"content":"Repaired."}}]})", "application/json");
          });
        }) {}

  void tokenize_answers(int status, std::string body) {
    std::lock_guard lock(mutex_);
    tokenize_status_ = status;
    tokenize_body_ = std::move(body);
  }
  // Returns a copy taken under the lock, so the caller can read it while the server thread keeps
  // appending.
  std::vector<nlohmann::json> chat_bodies() const {
    std::lock_guard lock(mutex_);
    return chat_bodies_;
  }
  std::uint16_t port() const { return server_.port(); }

 private:
  mutable std::mutex mutex_;
  int tokenize_status_ = 404;
  std::string tokenize_body_;
  std::vector<nlohmann::json> chat_bodies_;
  LoopbackHttpServer server_;  // last: stops serving before the state above goes
};

// A count of 3 gives {"tokens":[0,1,2]}; only the number of entries matters to the code under
// test.
std::string tokens_answer(std::size_t count) {
  nlohmann::json tokens = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) tokens.push_back(i);
  return nlohmann::json{{"tokens", tokens}}.dump();
}

TEST(LlmPaths, TheServerBesideTheProgramAndTheModelInTheDataDirectory) {
  const LlmPaths paths = default_llm_paths("/opt/sprelo", "/home/u/.sprelo");
  // The server sits in a "llama" folder beside the program, and the model goes under "models" in
  // the data directory.
  EXPECT_EQ(paths.server, std::filesystem::path("/opt/sprelo/llama/llama-server.exe"));
  EXPECT_EQ(paths.model, std::filesystem::path("/home/u/.sprelo/models/Qwen3-1.7B-Q4_K_M.gguf"));

  TempDir dir;
  const LlmPaths present{dir.path() / "server", dir.path() / "model.gguf"};
  EXPECT_FALSE(llm_files_present(present));
  testing::write_file_bytes(present.server, "x");
  // Both files must exist; the server alone is not enough.
  EXPECT_FALSE(llm_files_present(present));
  testing::write_file_bytes(present.model, "x");
  EXPECT_TRUE(llm_files_present(present));
}

TEST(LocalCleanupUnavailable, SaysSoWhileNoServerIsBesideTheProgram) {
  TempDir program;
  const std::filesystem::path server = llama_server_path(program.path());
  // The path is wrapped in the isolate marks U+2066 and U+2069 so it reads left to right even
  // inside right-to-left text.
  EXPECT_EQ(local_cleanup_unavailable(program.path()),
            std::format("Smart-fix is not available in this copy of Sprelo: its local model server is missing "
                        "(\u2066{}\u2069). Dictations are cleaned up by the rules only.",
                        lossy_path_text(server)));
  EXPECT_EQ(local_cleanup_unavailable_line(server),
            std::format("llm: local clean-up unavailable, llama-server not found at {} — cleanup stays rules-only",
                        lossy_path_text(server)));

  std::filesystem::create_directories(server.parent_path());
  testing::write_file_bytes(server, "x");
  // Once a file sits at the server path the message goes away; the file's contents are not
  // checked.
  EXPECT_EQ(local_cleanup_unavailable(program.path()), std::nullopt);
}

// The count is the number of entries in "tokens", whatever their types, and the HTTP status is
// ignored. A missing, repeated or non-array "tokens", text that is not JSON, or a body one byte
// over ENDPOINT_MAX_BODY_BYTES gives nothing.
TEST(CountTokens, CountsTheEntriesOrGivesNothing) {
  ServerStandIn server;
  const EndpointClient client =
      new_endpoint_client(std::format("http://127.0.0.1:{}/", server.port()), "m", std::nullopt, 5000, false, true, "");
  // A count of two, filled up with white space after it to `bytes` in all.
  const auto padded_answer = [](std::size_t bytes) {
    const std::string answer = tokens_answer(2);
    return answer + std::string(bytes - answer.size(), ' ');
  };
  const struct {
    int status;
    std::string body;
    std::optional<std::uint32_t> count;
  } cases[] = {
      {200, tokens_answer(3), 3u},
      {200, padded_answer(ENDPOINT_MAX_BODY_BYTES), 2u},
      // Beyond the bound the answer is not read, whatever its status.
      {200, padded_answer(ENDPOINT_MAX_BODY_BYTES + 1), std::nullopt},
      {500, padded_answer(ENDPOINT_MAX_BODY_BYTES + 1), std::nullopt},
      {200, R"({"tokens":[],"n":1})", 0u},
      {200, R"({"tokens":[1,"a",null,{"id":2}]})", 4u},
      {500, tokens_answer(2), 2u},  // the status is not examined
      {200, R"({"count":3})", std::nullopt},
      {200, R"({"tokens":[1],"tokens":[1,2]})", std::nullopt},
      {200, R"({"tokens":3})", std::nullopt},
      {200, "not json", std::nullopt},
      {404, "", std::nullopt},
  };
  for (const auto& c : cases) {
    server.tokenize_answers(c.status, c.body);
    EXPECT_EQ(count_tokens(client.agent, client, "hello there"), c.count)
        << c.status << " " << c.body.substr(0, 40) << " (" << c.body.size() << " bytes)";
  }
}

// The budget is the context minus the prompt's tokens, minus 24, minus the text's tokens:
// 2048-1000-24-100 = 924 in the first case. When /tokenize fails, the text is estimated at two
// thirds of its characters, so 300 characters count as 200 and leave 824. The text is skipped as
// TooLong, with no chat request, when the budget is under 32, when it is under the text's own
// count (424 against 600), or when the prompt is larger than the context.
TEST(CleanupViaLocalLlm, SpendsWhatTheContextLeavesOrSkipsATextTooLongForIt) {
  ServerStandIn server;
  // A proxy of the environment must never be asked for the server on this machine.
  const EnvironmentValue proxy("http_proxy", "http://127.0.0.1:9");
  // The child only sleeps, and all HTTP goes to the server on this port, with a 2048-token context
  // and a 5 s time-out.
  LocalLlm llm(sleeping_child(), server.port(), "Repair.", 2048, 5000);
  EXPECT_EQ(llm.client().model, "sprelo-repair");
  EXPECT_EQ(llm.client().key, std::nullopt);

  const std::string text_300(300, 'a');
  const struct {
    const char* what;
    std::uint32_t prompt_tokens;
    int tokenize_status;
    std::string tokenize_body;
    std::string text;
    std::optional<std::uint32_t> max_tokens;  // nothing: skipped as too long
  } cases[] = {
      {"counted by the server", 1000, 200, tokens_answer(100), "Send it to Maria.", 2048 - 1000 - 24 - 100},
      {"estimated as two thirds when the server cannot count", 1000, 404, "", text_300, 2048 - 1000 - 24 - 200},
      {"a budget of exactly 32", 2048 - 24 - 5 - 32, 200, tokens_answer(5), "Hi.", 32},
      {"a budget below 32 though the text is short", 2048 - 24 - 5 - 31, 200, tokens_answer(5), "Hi.", std::nullopt},
      {"a budget below the text's own count", 1000, 200, tokens_answer(600), "long", std::nullopt},
      {"a prompt as large as the context", 4000, 200, tokens_answer(1), "Hi.", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Overrides the prompt count so each case decides how much of the context is already spent.
    llm.set_prompt_tokens(c.prompt_tokens);
    server.tokenize_answers(c.tokenize_status, c.tokenize_body);
    const std::size_t chats_before = server.chat_bodies().size();
    const ChatOutcome outcome = llm.clean(c.text);
    const auto chats = server.chat_bodies();
    if (!c.max_tokens) {
      EXPECT_EQ(outcome, ChatOutcome::too_long());
      EXPECT_EQ(chats.size(), chats_before);
      continue;
    }
    EXPECT_EQ(outcome, ChatOutcome::text("Repaired."));
    ASSERT_EQ(chats.size(), chats_before + 1);
    const auto& body = chats.back();
    EXPECT_EQ(body["max_tokens"], *c.max_tokens);
    EXPECT_EQ(body["model"], "sprelo-repair");
    EXPECT_EQ(body["messages"][0]["content"], "Repair.");
    EXPECT_EQ(body["messages"][1]["content"], c.text);
    // Thinking is switched off in every request to the local server.
    EXPECT_EQ(body["chat_template_kwargs"], nlohmann::json({{"enable_thinking", false}}));
  }
}

TEST(CleanupViaLocalLlm, ThroughAServerThatHasEndedNothingIsSent) {
  std::atomic<int> requests = 0;
  // This server answers any POST and counts it, so any request sent despite the ended child would
  // show up.
  LoopbackHttpServer other_program([&](httplib::Server& routes) {
    routes.Post(".*", [&](const httplib::Request&, httplib::Response& response) {
      ++requests;
      response.set_content(tokens_answer(1), "application/json");
    });
  });
  ChildProcess child = test_child({"exit", "0"});
  // The child has ended before LocalLlm takes it, so the port belongs to another program.
  testing::wait_until_ended(child);
  const LocalLlm llm(std::move(child), other_program.port(), "Repair.", 2048, 5000);

  EXPECT_EQ(llm.clean("Send it to Maria."), ChatOutcome::unreachable());
  // With no live server the prompt is estimated, not counted: the 7 characters of "Repair." give
  // 2*7/3 = 4.
  EXPECT_EQ(count_prompt_tokens(llm), 2u * 7u / 3u);  // the estimate for "Repair."
  EXPECT_EQ(requests, 0);
}

TEST(LocalLlm, DroppingItStopsTheServerProcess) {
  std::uint64_t id = 0;
  {
    // Port 1 is never contacted; only the process's lifetime is checked.
    LocalLlm llm(sleeping_child(), 1, "Repair.", 2048, 5000);
    id = llm.server_process_id();
    EXPECT_TRUE(process_runs(id));
  }
  // Leaving the scope destroyed LocalLlm, which ended the process.
  EXPECT_FALSE(process_runs(id));
}

TEST(WaitUntilHealthy, GoesOnThroughRefusalsAndErrorStatusesUntilA2xx) {
  std::atomic<int> asked = 0;
  LoopbackHttpServer server([&](httplib::Server& routes) {
    routes.Get("/health", [&](const httplib::Request&, httplib::Response& response) {
      // The first two asks get 503 and the third gets 200, so there are three asks with a 200 ms
      // pause before each repeat.
      response.status = ++asked <= 2 ? 503 : 200;
    });
  });
  const LocalLlm llm(sleeping_child(), server.port(), "Repair.", 2048, 5000);
  FakePacing clock;
  EXPECT_TRUE(wait_until_healthy(llm, clock.pacing()).has_value());
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(clock.pauses, (std::vector<std::chrono::milliseconds>{200ms, 200ms}));
}

TEST(WaitUntilHealthy, GivesUpAfterNinetySeconds) {
  // Nothing listens on this free port, so every ask fails and only the deadline ends the wait.
  const auto port = free_loopback_port();
  ASSERT_TRUE(port.has_value());
  const LocalLlm llm(sleeping_child(), *port, "Repair.", 2048, 5000);
  FakePacing clock;
  const auto waited = wait_until_healthy(llm, clock.pacing());
  ASSERT_FALSE(waited.has_value());
  EXPECT_EQ(waited.error(), EngineError::stt("local LLM did not become ready in time"));
  // 450 pauses of 200 ms add up to the 90 s deadline on the fake clock.
  EXPECT_EQ(clock.pauses.size(), 450u);
}

TEST(StartLocalLlm, StartsTheRealServerAndRepairsThroughIt) {
  // Skipped when the llama server binary or the chat model asset is not available.
  SPRELO_REQUIRE_LLAMA_SERVER();
  SPRELO_REQUIRE_ASSET(testing::CHAT_MODEL);
  TempDir dir;
  const DiagnosticLog log = log_file_path(dir.path());
  const LlmPaths paths{testing::llama_server(), testing::asset_path(testing::CHAT_MODEL)};
  // Only the written forms are added to the prompt; the spoken form "spray low" is not.
  const std::vector<Entry> dictionary = {{"Sprelo", {"spray low"}}, {"Kubernetes", {}}};
  std::unique_ptr<LocalLlm> slot;
  // A random-weight model answers with its whole token budget; on a loaded
  // machine that takes far longer than the program's own time-out would allow.
  constexpr std::uint64_t GENEROUS_TIMEOUT_MS = 180000;

  // The third field is the thread count: the argument list checked at the end of this file shows
  // "--threads 1" when it is 1.
  const auto started = start_local_llm({log, dictionary, 2, slot}, paths, 2048, GENEROUS_TIMEOUT_MS);
  ASSERT_TRUE(started.has_value()) << fmt_engine_error(started.error());
  // The outer value says no error occurred; the inner bool says a server was started and put in
  // slot.
  ASSERT_TRUE(*started);
  ASSERT_NE(slot, nullptr);
  const LocalLlm& first = *slot;
  EXPECT_EQ(first.system_prompt(), std::string(repair_prompt()) +
                                       "\n\nSpell these terms exactly as written if they occur: Sprelo, Kubernetes.");
  EXPECT_EQ(first.context_size(), 2048u);
  // Counted by the server, not estimated: the estimate of this prompt is far larger.
  EXPECT_GT(first.prompt_tokens(), 500u);
  EXPECT_LT(first.prompt_tokens(), 1800u);
  const auto lines = logged_messages(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with(std::format("llm: ready on loopback port {} in ", first.port()))) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" ms")) << lines[0];

  // The model's words are random: only the way through counts.
  const ChatOutcome outcome = first.clean("Send it to Sarah no to Maria");
  EXPECT_TRUE(outcome.kind() == ChatOutcome::Kind::Text || outcome.kind() == ChatOutcome::Kind::Empty)
      << ::testing::PrintToString(outcome);

  // A second start brings up a new server before the first one goes.
  const std::uint64_t first_id = first.server_process_id();
  // A second start with an empty dictionary replaces the LocalLlm in slot; the first server ends
  // only after the new one is up.
  const auto again = start_local_llm({log, {}, 2, slot}, paths, 2048, GENEROUS_TIMEOUT_MS);
  ASSERT_TRUE(again.has_value()) << fmt_engine_error(again.error());
  EXPECT_TRUE(*again);
  EXPECT_FALSE(process_runs(first_id));
  EXPECT_NE(slot->server_process_id(), first_id);
  EXPECT_EQ(slot->system_prompt(), repair_prompt());
  const std::uint64_t second_id = slot->server_process_id();
  // Resetting the slot destroys the second LocalLlm and ends its process.
  slot.reset();
  EXPECT_FALSE(process_runs(second_id));
}

#ifndef _WIN32
// Servers played by shell scripts: how the start goes when the server is
// missing, cannot run, ends early or never answers.

std::filesystem::path write_script(const std::filesystem::path& path, const std::string& text) {
  testing::write_file_bytes(path, text);
  // owner_all makes the script executable so it can be spawned as a server.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// In each case the server process ends before it becomes healthy, and the wait must report its
// exit code. A 200 answer on the port from another program must not count as ready. An exit by
// signal is reported as 128 plus the signal number.
TEST(WaitUntilHealthy, StopsAtOnceWhenTheServerHasEndedWhateverAnswersOnItsPort) {
  TempDir dir;
  // Another program on the port, as when the port was taken before the server got it.
  std::atomic<const LocalLlm*> end_while_answering = nullptr;
  LoopbackHttpServer other_program([&](httplib::Server& routes) {
    routes.Get("/health", [&](const httplib::Request&, httplib::Response& response) {
      // Killing the server inside the health handler makes it end while its port is being
      // answered; that case expects exactly one pause.
      if (const LocalLlm* llm = end_while_answering.load()) {
        ::kill(static_cast<pid_t>(llm->server_process_id()), SIGKILL);
        testing::wait_until_ended(llm->server());
      }
      response.status = 200;
    });
  });
  const auto free_port = free_loopback_port();
  ASSERT_TRUE(free_port.has_value());
  const struct {
    const char* what;
    std::string script;
    bool port_taken;
    bool ends_while_answering;
    std::uint32_t code;
    std::size_t pauses;
  } cases[] = {
      {"a server that exits (a model cut short)", "exit 3", false, false, 3, 0},
      {"a server ended by a signal", "kill -TERM $$", false, false, 128 + SIGTERM, 0},
      {"a server that exits on a port another program answers", "exit 1", true, false, 1, 0},
      {"a server that ends while another program answers", "exec sleep 30", true, true, 128 + SIGKILL, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto child = spawn_hidden_process(write_script(dir.path() / "server", "#!/bin/sh\n" + c.script + "\n"), {});
    ASSERT_TRUE(child.has_value()) << child.error().text;
    // In every case but the last, the process has already ended before the wait starts, so no
    // pause is expected.
    if (!c.ends_while_answering) testing::wait_until_ended(*child);
    const LocalLlm llm(std::move(*child), c.port_taken ? other_program.port() : *free_port, "Repair.", 2048, 5000);
    // The handler reads this pointer to find the process to kill. It is cleared after the wait so
    // a later case's health answers kill nothing.
    end_while_answering = c.ends_while_answering ? &llm : nullptr;
    FakePacing clock;
    const auto waited = wait_until_healthy(llm, clock.pacing());
    end_while_answering = nullptr;
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error(),
              EngineError::stt(std::format("llama-server exited before it was ready (exit code {})", c.code)));
    EXPECT_EQ(clock.pauses.size(), c.pauses);
  }
}

// A missing model is not an error. The result is false, slot stays empty, the script never ran
// (there is no marker file) and a single line is logged.
TEST(StartLocalLlm, NotStartedWhenAFileIsMissing) {
  TempDir dir;
  const DiagnosticLog log = log_file_path(dir.path());
  const auto marker = dir.path() / "launched";
  const LlmPaths paths{write_script(dir.path() / "server", "#!/bin/sh\ntouch " + marker.string() + "\n"),
                       dir.path() / "missing.gguf"};
  std::unique_ptr<LocalLlm> slot;
  const auto started = start_local_llm({log, {}, 2, slot}, paths, 2048, 30000);
  ASSERT_TRUE(started.has_value());
  EXPECT_FALSE(*started);
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(logged_messages(log), std::vector<std::string>{"llm: not enabled (server binary or model missing)"});
}

// Shows which spawn failures count as "not found". A script whose interpreter is missing fails
// with No such file or directory, and a file that is not executable fails with Permission denied.
TEST(StartLocalLlm, LaunchFailuresSayWhetherTheServerWasNotFound) {
  TempDir dir;
  const DiagnosticLog log = log_file_path(dir.path());
  testing::write_file_bytes(dir.path() / "model.gguf", "x");
  // The file exists but the system cannot find what runs it.
  const auto no_interpreter = write_script(dir.path() / "no-interpreter", "#!/no/such/interpreter\n");
  const auto not_executable = dir.path() / "not-executable";
  testing::write_file_bytes(not_executable, "text");
  const struct {
    std::filesystem::path server;
    std::string text;
  } cases[] = {
      {no_interpreter, "llama-server not found at the bundled path: No such file or directory"},
      {not_executable, "llama-server failed to start: Permission denied"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<LocalLlm> slot;
    const auto started = start_local_llm({log, {}, 2, slot}, {c.server, dir.path() / "model.gguf"}, 2048, 30000);
    ASSERT_FALSE(started.has_value()) << c.server;
    EXPECT_EQ(started.error(), EngineError::stt(c.text));
    EXPECT_EQ(slot, nullptr);
  }
}

// The script plays a server that writes out its arguments and process id, then sleeps without ever
// serving /health. The start must fail after the fake 90 s and kill that process, while the
// earlier LocalLlm stays in slot, still running.
TEST(StartLocalLlm, AServerThatNeverAnswersIsKilledAndTheEarlierOneKeepsServing) {
  TempDir dir;
  const DiagnosticLog log = log_file_path(dir.path());
  const auto arguments = dir.path() / "arguments";
  const auto pid = dir.path() / "pid";
  const LlmPaths paths{write_script(dir.path() / "server",
                                    std::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > {}\necho $$ > {}\nexec sleep 30\n",
                                                arguments.string(), pid.string())),
                       dir.path() / "model.gguf"};
  testing::write_file_bytes(paths.model, "x");

  std::unique_ptr<LocalLlm> slot = std::make_unique<LocalLlm>(sleeping_child(), 1, "Repair.", 2048, 30000);
  const LocalLlm* earlier = slot.get();
  FakePacing clock;
  // Waits up to 2 s (200 times 10 ms) for the script to write its pid, so it has really started
  // before the fake deadline passes at once.
  clock.before_first_pause = [&] {
    for (int i = 0; i < 200 && read_file(pid).value_or("").empty(); ++i) std::this_thread::sleep_for(10ms);
  };
  const auto started = start_local_llm({log, {}, 1, slot}, paths, 2048, 30000, clock.pacing());
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), EngineError::stt("local LLM did not become ready in time"));
  EXPECT_EQ(slot.get(), earlier);
  EXPECT_TRUE(process_runs(earlier->server_process_id()));

  const std::string server_id = read_file(pid).value_or("");
  ASSERT_FALSE(server_id.empty());
  // The /proc entry for the script's process id is gone, so the server that never answered was
  // ended.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + server_id.substr(0, server_id.find('\n'))));
  std::vector<std::string> lines;
  const std::string written = read_file(arguments).value_or("");
  // Splits the file into lines, one argument per line as printf wrote them; every line ends in a
  // newline.
  for (std::size_t start = 0, end; (end = written.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(written.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 16u);
  // The sixth argument is the port, chosen at run time, so it is checked to be all digits and then
  // replaced for the comparison.
  EXPECT_EQ(lines[5].find_first_not_of("0123456789"), std::string::npos) << lines[5];
  lines[5] = "PORT";
  EXPECT_EQ(lines, (std::vector<std::string>{"--model", paths.model.string(), "--host", "127.0.0.1", "--port", "PORT",
                                             "--threads", "1", "--ctx-size", "2048", "--parallel", "1",
                                             "--cache-type-k", "q8_0", "--cache-type-v", "q8_0"}));
}
#endif

}  // namespace
}  // namespace sprelo
