#pragma once
// The runtime thread's mailbox and clock of timers: messages posted to it
// from any thread, the ticks of its four timers, and the request to end.
// On Windows a hidden popup window of zero size whose queue the runtime reads
// with GetMessageW, handing every other message of the thread (the pill's)
// on to its window; elsewhere a stand-in queue whose timers run off a clock
// the test moves by hand. The loop is also the runtime's published window.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/store/runtime_services.h"

namespace sprelo {

// The runtime window's timers.
inline constexpr std::uint32_t TIMER_LEVEL = 1;          // every 40 ms while recording: the input level to the pill
inline constexpr std::uint32_t TIMER_NOTICE = 2;         // 4,000 ms after a notice: hides it
inline constexpr std::uint32_t TIMER_RETRY_EXPIRY = 3;   // 60,000 ms after a retry was kept: drops it
inline constexpr std::uint32_t TIMER_HISTORY_RETRY = 4;  // a while after history.json could not be changed: tries again

// The window class and title of the hidden window.
inline constexpr std::string_view RUNTIME_WINDOW_CLASS = "sprelo_runtime_window";
inline constexpr std::string_view RUNTIME_WINDOW_TITLE = "Sprelo Runtime";

// One message for the runtime: a posted message with its two words, or one
// tick of one of its timers.
struct LoopMessage {
  enum class Kind : std::uint8_t { Posted, Timer };

  Kind kind = Kind::Posted;
  std::uint32_t message = 0;  // Posted: its number
  std::uint64_t wparam = 0;
  std::uint64_t lparam = 0;
  std::uint32_t timer = 0;  // Timer: its id

  bool operator==(const LoopMessage&) const = default;
};

// The posted numbers the runtime handles itself (WM_APP+20, +21, +22, +25
// and +26); any other message of its thread goes to its window.
bool is_runtime_message(std::uint32_t message);

// The runtime's own timer ids, 1 to 4.
bool is_runtime_timer(std::uint64_t id);

// Every call but wait, set_timer and kill_timer is safe from any thread; those
// three belong to the thread that opened the loop.
class EventLoop : public RuntimeWindow {
 public:
  // The published window's post: wParam and lParam 0.
  bool post(std::uint32_t message) override { return post_message(message, 0, 0); }
  // Queues a message without waiting; false when it could not be queued.
  virtual bool post_message(std::uint32_t message, std::uint64_t wparam, std::uint64_t lparam) = 0;
  // The next runtime message or timer tick, in arrival order; nothing once
  // the loop was asked to end or the system's queue failed.
  virtual std::optional<LoopMessage> wait() = 0;
  // Starts the timer, or restarts it with the new period when it runs.
  virtual void set_timer(std::uint32_t id, std::chrono::milliseconds period) = 0;
  // Stops the timer; a tick already waiting in the queue may still arrive.
  virtual void kill_timer(std::uint32_t id) = 0;
  // Asks the loop to end: wait gives nothing once the messages before it are taken.
  virtual void quit() = 0;
};

// The hidden runtime window ("sprelo_runtime_window", "Sprelo Runtime") on
// the calling thread, or nothing when it cannot be created. When the user's
// session ends (signing out, shutting down) the window runs `on_session_end`
// on its thread before the system may end the process. Windows only.
std::unique_ptr<EventLoop> open_runtime_window_loop(std::function<void()> on_session_end);

}  // namespace sprelo
