#pragma once
// The worker threads on which the asynchronous commands run, so that a
// command waiting on the network, a long hash or the runtime thread never
// holds the main thread. A task that blocks takes a worker of its own: while
// every worker is busy a new one is started, up to a limit; beyond it tasks
// wait their turn in the order they came.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sprelo {

class TaskRuntime {
 public:
  // Enough for every command that can run at once (voice note, tests of both
  // endpoints, a sample decode, a verify, the manual, the rating) several times over.
  static constexpr std::size_t DEFAULT_MAX_WORKERS = 16;

  explicit TaskRuntime(std::size_t max_workers = DEFAULT_MAX_WORKERS);
  // Runs the tasks already queued to their end, then joins every worker.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Queues the task and returns at once; safe from any thread.
  void spawn(std::function<void()> task);

 private:
  void work();

  const std::size_t max_workers_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace sprelo
