#include "app/ipc/invoke_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/ipc_calls.h"

namespace sprelo {
namespace {

using testing::call_command;
using testing::IpcAnswer;
using testing::rejected;
using testing::resolved;

// A table of small commands that echo what they decoded.
std::shared_ptr<CommandTable> echo_table() {
  auto table = std::make_shared<CommandTable>();
  table->add(command<std::string, std::optional<bool>>(
      "echo", CommandKind::Sync, {"id", "select"}, [](const std::string& id, const std::optional<bool>& select) {
        return IpcOutcome(json_string(id + (select ? (*select ? "+yes" : "+no") : "+none")));
      }));
  table->add(command<std::uint32_t, std::uint8_t>("numbers", CommandKind::Sync, {"vk", "slot"},
                                                  [](std::uint32_t vk, std::uint8_t slot) {
                                                    return IpcOutcome(std::to_string(vk + slot));
                                                  }));
  table->add(command<>("window", CommandKind::Sync, {},
                       [](std::string_view window) { return IpcOutcome(json_string(window)); }));
  table->add(command<>("fails", CommandKind::Sync, {},
                       [] { return as_null(std::unexpected(std::string("could not delete x: gone"))); }));
  table->add(command<>("throws", CommandKind::Sync, {}, []() -> IpcOutcome { throw std::runtime_error("boom"); }));
  table->add(command<bool>("later", CommandKind::Async, {"on"}, [caller = std::this_thread::get_id()](bool on) {
    return IpcOutcome(json_string(std::format("on={} worker={}", on, std::this_thread::get_id() != caller)));
  }));
  return table;
}

TEST(InvokeHandler, DecodesArgumentsByNameAndAnswersOnce) {
  TaskRuntime tasks;
  const IpcHandler handler = invoke_handler(echo_table(), tasks);
  struct Case {
    std::string command;
    std::string args;
    IpcAnswer answer;
  };
  const Case cases[] = {
      {"echo", R"({"id":"tiny","select":true})", resolved(R"("tiny+yes")")},
      {"echo", R"({"select":false,"id":"tiny","other":1})", resolved(R"("tiny+no")")},
      {"echo", R"({"id":"tiny","select":null})", resolved(R"("tiny+none")")},
      {"echo", R"({"id":"tiny"})", resolved(R"("tiny+none")")},
      {"echo", R"({})", rejected("invalid args `id` for command `echo`: command echo missing required key id")},
      {"echo", "", rejected("invalid args `id` for command `echo`: command echo missing required key id")},
      {"echo", R"({"id":7})", rejected("invalid args `id` for command `echo`: invalid type: integer `7`, expected a string")},
      {"echo", R"({"id":null})", rejected("invalid args `id` for command `echo`: invalid type: null, expected a string")},
      // The first failing argument ends the decoding.
      {"echo", R"({"id":1,"select":"x"})",
       rejected("invalid args `id` for command `echo`: invalid type: integer `1`, expected a string")},
      {"echo", R"({"id":"a","select":"x"})",
       rejected("invalid args `select` for command `echo`: invalid type: string \"x\", expected a boolean")},
      {"echo", R"([1])", rejected("invalid args `id` for command `echo`: invalid type: sequence, expected a map")},
      {"numbers", R"({"vk":162,"slot":1})", resolved("163")},
      {"numbers", R"({"vk":162,"slot":256})",
       rejected("invalid args `slot` for command `numbers`: invalid value: integer `256`, expected u8")},
      {"numbers", R"({"vk":-1,"slot":0})",
       rejected("invalid args `vk` for command `numbers`: invalid value: integer `-1`, expected u32")},
      {"window", "{}", resolved(R"("main")")},
      {"fails", "{}", rejected("could not delete x: gone")},
      {"throws", "{}", rejected("command throws failed: boom")},
      {"later", R"({"on":true})", resolved(R"("on=true worker=true")")},
      {"later", R"({})", rejected("invalid args `on` for command `later`: command later missing required key on")},
      {"Echo", "{}", rejected("Command Echo not found")},
      {"ech", "{}", rejected("Command ech not found")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call_command(handler, c.command, c.args), c.answer) << c.command << " " << c.args;
  }
}

TEST(InvokeHandler, AsyncCommandsDoNotWaitForEachOther) {
  std::atomic<bool> release{false};
  std::optional<IpcAnswer> blocked;
  TaskRuntime tasks;  // joined first, while what its task touches still exists
  auto table = std::make_shared<CommandTable>();
  table->add(command<>("blocks", CommandKind::Async, {}, [&]() -> IpcOutcome {
    while (!release) std::this_thread::yield();
    return std::string(JSON_NULL);
  }));
  table->add(command<>("quick", CommandKind::Async, {}, [] { return IpcOutcome(json_bool(true)); }));
  const IpcHandler handler = invoke_handler(table, tasks);
  ASSERT_TRUE(handler(IpcCall{"blocks", "{}", "main"}, [&](bool ok, std::string text) { blocked = IpcAnswer{ok, text}; }));
  EXPECT_EQ(call_command(handler, "quick", "{}"), resolved("true"));
  release = true;
}

}  // namespace
}  // namespace sprelo
