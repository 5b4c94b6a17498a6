#pragma once
// The values the start-up leaves for the rest of the process: the shell's
// application once set-up has begun, the single-instance mutex while this
// copy holds it, and the job guard's line for the runtime to log. Each is
// written once (the mutex is taken out once) and read from any thread.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "winshell/system.h"
#include "winshell/web_shell.h"

namespace sprelo {

class AppSlots {
 public:
  // Keeps the application; false, keeping the first, when one is set already.
  bool set_app(WebShell& app);
  // The application, or nullptr before set-up.
  WebShell* app() const { return app_.load(); }

  // The single-instance mutex while this copy holds it; None otherwise.
  std::atomic<SystemHandle>& instance_mutex() { return instance_mutex_; }

  // Keeps the job guard's line; false, keeping the first, when one is set already.
  bool set_job_guard_status(std::string line);
  std::optional<std::string> job_guard_status() const;

 private:
  std::atomic<WebShell*> app_{nullptr};
  std::atomic<SystemHandle> instance_mutex_{SystemHandle::None};
  mutable std::mutex job_guard_mutex_;
  std::optional<std::string> job_guard_status_;
};

// The process's slots.
AppSlots& app_slots();

}  // namespace sprelo
