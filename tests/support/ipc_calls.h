#pragma once
// Calling the program's commands in a test as a page does: the handler takes
// the call, and the answer (sync or async) is awaited the way the shell
// delivers it, an unknown name rejected with the shell's text.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "app/ipc/invoke_handler.h"
#include "winshell/web_shell.h"

namespace sprelo::testing {

// What the page's promise settles with: resolved with the JSON text, or
// rejected with the error text.
struct IpcAnswer {
  bool ok = false;
  std::string text;

  bool operator==(const IpcAnswer&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const IpcAnswer& answer) {
    return out << (answer.ok ? "resolved " : "rejected ") << answer.text;
  }
};

inline IpcAnswer resolved(std::string json) { return {true, std::move(json)}; }
inline IpcAnswer rejected(std::string error) { return {false, std::move(error)}; }

// Calls `command` from the "main" window and waits for its one answer; a
// second answer fails the test.
inline IpcAnswer call_command(const IpcHandler& handler, std::string_view command, std::string_view args_json,
                              std::chrono::seconds deadline = std::chrono::seconds(60)) {
  auto promise = std::make_shared<std::promise<IpcAnswer>>();
  std::future<IpcAnswer> answer = promise->get_future();
  const bool known = handler(IpcCall{std::string(command), std::string(args_json), "main"},
                             [promise](bool ok, std::string text) {
                               try {
                                 promise->set_value({ok, std::move(text)});
                               } catch (const std::future_error&) {
                                 ADD_FAILURE() << "a command answered twice";
                               }
                             });
  if (!known) return rejected(unknown_command_text(command));
  if (answer.wait_for(deadline) != std::future_status::ready) return rejected("no answer before the deadline");
  return answer.get();
}

}  // namespace sprelo::testing
