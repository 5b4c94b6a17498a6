#pragma once
// The keyboard hook of the Linux build: a thread that sees no desktop keys
// but otherwise behaves as the hook thread does. Key events are handed to it
// as the system's hook would report them, edges from the settings page and
// reinstall requests are posted to it, and everything reaches the sink on
// that thread in arrival order. It can be told to fail the install, to fail
// reinstalls, or to leave reinstall requests unanswered like a thread too
// busy to answer in time.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "winshell/keyboard_hook.h"

namespace sprelo {

// What the stand-in hook is told to get wrong.
struct StandinHookFaults {
  std::optional<std::string> install_error{};  // the first install fails with this text
  bool reinstall_fails = false;              // every reinstall fails and keeps the old hook
  bool reinstall_unanswered = false;         // requests wait unanswered until the thread ends
};

class StandinKeyboardHook final : public KeyboardHook {
 public:
  explicit StandinKeyboardHook(StandinHookFaults faults = {});
  ~StandinKeyboardHook() override;

  void start(KeyEdgeSink& sink, std::promise<HookStartReport> handshake) override;
  bool post_reinstall(std::unique_ptr<ReinstallReply> reply) override;
  bool post_synthetic_key(std::uint32_t vk, bool down) override;
  void stop() override;

  // A key event of the desktop, as the system's hook reports it; false when
  // no thread runs.
  bool see(const KeyEdge& edge);

 private:
  using Request = std::variant<KeyEdge, std::unique_ptr<ReinstallReply>>;

  bool post(Request request);
  void run(KeyEdgeSink& sink, std::promise<HookStartReport> handshake);

  const StandinHookFaults faults_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<Request> requests_;
  bool running_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace sprelo
