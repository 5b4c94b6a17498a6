#include "app/ipc/task_runtime.h"

#include <algorithm>
#include <utility>

namespace sprelo {

TaskRuntime::TaskRuntime(std::size_t max_workers) : max_workers_(std::max<std::size_t>(max_workers, 1)) {}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TaskRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // Each idle worker will take one queued task; start another only for
    // tasks no idle worker will take.
    if (tasks_.size() > idle_ && workers_.size() < max_workers_) workers_.emplace_back([this] { work(); });
  }
  queued_.notify_one();
}

void TaskRuntime::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    queued_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace sprelo
