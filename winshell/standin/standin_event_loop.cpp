#include "winshell/standin/standin_event_loop.h"

namespace sprelo {

StandinEventLoop::StandinEventLoop(TimePoint start) : now_(start) {}

bool StandinEventLoop::post_message(std::uint32_t message, std::uint64_t wparam, std::uint64_t lparam) {
  std::lock_guard lock(mutex_);
  if (refused_posts_ > 0) {
    --refused_posts_;
    return false;
  }
  queue_.push_back({.kind = LoopMessage::Kind::Posted, .message = message, .wparam = wparam, .lparam = lparam});
  changed_.notify_all();
  return true;
}

std::optional<std::uint32_t> StandinEventLoop::due_timer_locked() const {
  for (const auto& [id, timer] : timers_) {
    if (timer.due <= now_) return id;
  }
  return std::nullopt;
}

bool StandinEventLoop::idle_locked() const { return queue_.empty() && !due_timer_locked() && !quit_; }

std::optional<LoopMessage> StandinEventLoop::wait() {
  std::unique_lock lock(mutex_);
  waiting_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !idle_locked(); });
  waiting_ = false;
  if (!queue_.empty()) {
    LoopMessage message = queue_.front();
    queue_.pop_front();
    return message;
  }
  if (const auto id = due_timer_locked()) {
    Timer& timer = timers_.at(*id);
    timer.due = now_ + timer.period;
    return LoopMessage{.kind = LoopMessage::Kind::Timer, .timer = *id};
  }
  ended_ = true;
  changed_.notify_all();
  return std::nullopt;
}

void StandinEventLoop::set_timer(std::uint32_t id, std::chrono::milliseconds period) {
  std::lock_guard lock(mutex_);
  timers_[id] = Timer{.period = period, .due = now_ + period};
}

void StandinEventLoop::kill_timer(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

void StandinEventLoop::quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  changed_.notify_all();
}

StandinEventLoop::TimePoint StandinEventLoop::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

MonotonicClock StandinEventLoop::clock() {
  return [this] { return now(); };
}

void StandinEventLoop::advance(std::chrono::milliseconds by) {
  std::lock_guard lock(mutex_);
  now_ += by;
  changed_.notify_all();
}

void StandinEventLoop::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_ || (waiting_ && idle_locked()); });
}

std::vector<std::uint32_t> StandinEventLoop::running_timers() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> ids;
  for (const auto& [id, timer] : timers_) ids.push_back(id);
  return ids;
}

void StandinEventLoop::refuse_posts(int count) {
  std::lock_guard lock(mutex_);
  refused_posts_ = count;
}

}  // namespace sprelo
