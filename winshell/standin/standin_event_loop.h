#pragma once
// The runtime's loop without Windows: a queue that any thread posts to, and
// timers that tick off a clock the test moves by hand. A due timer gives one
// tick however far the clock jumped, as the system coalesces its timer
// messages, and runs again a period after that tick is taken. The test can
// wait until the loop's thread sits idle, so every step of a scenario is
// checked after the runtime has finished with it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/base/clock.h"
#include "winshell/event_loop.h"

namespace sprelo {

class StandinEventLoop final : public EventLoop {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit StandinEventLoop(TimePoint start = TimePoint(std::chrono::hours(1000)));

  bool post_message(std::uint32_t message, std::uint64_t wparam, std::uint64_t lparam) override;
  std::optional<LoopMessage> wait() override;
  void set_timer(std::uint32_t id, std::chrono::milliseconds period) override;
  void kill_timer(std::uint32_t id) override;
  void quit() override;

  // The fake clock, and a MonotonicClock reading it.
  TimePoint now() const;
  MonotonicClock clock();
  // Moves the clock on; timers that fall due tick.
  void advance(std::chrono::milliseconds by);
  // Blocks until the loop's thread waits with nothing queued and no timer
  // due, or has taken the end.
  void settle();
  // The ids of the running timers, in id order.
  std::vector<std::uint32_t> running_timers() const;
  // The next this many posts are refused, as by a full queue.
  void refuse_posts(int count);

 private:
  struct Timer {
    std::chrono::milliseconds period;
    TimePoint due;
  };

  std::optional<std::uint32_t> due_timer_locked() const;
  bool idle_locked() const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<LoopMessage> queue_;
  std::map<std::uint32_t, Timer> timers_;
  TimePoint now_;
  bool quit_ = false;
  bool ended_ = false;
  bool waiting_ = false;
  int refused_posts_ = 0;
};

}  // namespace sprelo
