#pragma once
// UI Automation answers on a thread of its own, "sprelo-uia", so that whoever
// asks never waits longer than the time it can spare: a target application
// that hangs in its automation provider only costs the asker its budget. The
// worker is started on the first question, answers questions one at a time in
// arrival order, and lives as long as the process.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "winshell/desktop.h"

namespace sprelo {

// The worker's answer to one question, as the byte it sends.
enum class UiaAnswer : std::uint8_t { NotPassword = 0, Password = 1, Unknown = 2 };

class UiaFocusWorker {
 public:
  // Creates UI Automation on the worker thread; nothing when that fails.
  using Opener = std::function<std::unique_ptr<FocusAutomation>()>;

  explicit UiaFocusWorker(Opener open);
  // Closes the request channel: the worker ends once its current question is
  // answered, and never calls the opener again. Waits only while the opener
  // runs (the creation of UI Automation), never for an answer.
  ~UiaFocusWorker();
  UiaFocusWorker(const UiaFocusWorker&) = delete;
  UiaFocusWorker& operator=(const UiaFocusWorker&) = delete;

  // Whether the focused element is a password field, answered within the
  // budget; Unknown on time-out, and at once when the worker could not start
  // or has ended. Safe from any thread.
  UiaAnswer uia_focus_query(std::chrono::milliseconds budget);

 private:
  struct Requests;

  void start_uia_worker();
  // The worker thread's body: creates UI Automation, then answers questions
  // until the request channel closes.
  static void uia_worker_main(const std::shared_ptr<Requests>& requests);

  Opener open_;  // handed to the request channel when the worker starts
  std::once_flag started_;
  std::shared_ptr<Requests> uia_requests_;  // empty when the worker thread could not start
};

}  // namespace sprelo
