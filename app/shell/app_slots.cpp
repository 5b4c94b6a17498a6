/*
 * Write-once values shared by the whole process: set_app claims the application pointer by
 * swapping it in only while the slot still holds null.
 */
#include "app/shell/app_slots.h"

#include <utility>

namespace sprelo {

bool AppSlots::set_app(WebShell& app) {
  WebShell* none = nullptr;
  return app_.compare_exchange_strong(none, &app);
}

bool AppSlots::set_job_guard_status(std::string line) {
  std::lock_guard lock(job_guard_mutex_);
  if (job_guard_status_) return false;
  job_guard_status_ = std::move(line);
  return true;
}

std::optional<std::string> AppSlots::job_guard_status() const {
  std::lock_guard lock(job_guard_mutex_);
  return job_guard_status_;
}

AppSlots& app_slots() {
  // A function-local static is built once, on the first call, and every caller gets that same
  // object.
  static AppSlots slots;
  return slots;
}

}  // namespace sprelo
