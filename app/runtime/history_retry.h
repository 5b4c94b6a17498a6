#pragma once
// The deletions and take-backs of the history that could not reach
// history.json (held for a moment by another program), tried again on the
// runtime's timer until they are done: a second after the operation that
// left them owed, each try that fails again waiting twice as long, up to a
// minute. Only the runtime thread touches it.

#include <chrono>
#include <optional>

#include "winshell/event_loop.h"

namespace sprelo {

inline constexpr std::chrono::milliseconds HISTORY_RETRY_FIRST_WAIT{1000};
inline constexpr std::chrono::milliseconds HISTORY_RETRY_LONGEST_WAIT{60000};

class HistoryRetry {
 public:
  explicit HistoryRetry(EventLoop& loop) : loop_(loop) {}

  // After anything that may have touched the history: starts the timer when
  // something is owed and no try waits yet.
  void arm_if_owed();
  // The timer's tick: tries what is owed again, and waits twice as long for
  // the next try while something is still owed.
  void on_tick();

 private:
  EventLoop& loop_;
  // While something is owed: the wait before the timer's next try.
  std::optional<std::chrono::milliseconds> wait_;
};

}  // namespace sprelo
