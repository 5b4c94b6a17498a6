#include "winshell/system.h"

#include <algorithm>
#include <format>

#include "core/os/command_line.h"
#include "core/text/path_text.h"
#include "core/text/utf16.h"

namespace sprelo {
namespace {

// The job of the guard: set as soon as the job exists and never closed, so
// the job lives exactly as long as the process.
std::atomic<SystemHandle> job_slot{SystemHandle::None};

}  // namespace

bool read_theme_flag(System& system, std::string_view value_name) { return system.theme_dword(value_name) == 1u; }

bool system_uses_light_theme(System& system) { return read_theme_flag(system, SYSTEM_USES_LIGHT_THEME); }

std::vector<std::string> preferred_ui_languages(System& system) {
  const std::u16string units = system.preferred_ui_language_units();
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < units.size()) {
    const std::size_t end = std::min(units.find(u'\0', start), units.size());
    if (end > start) names.push_back(utf8_from_utf16(std::u16string_view(units).substr(start, end - start)));
    start = end + 1;
  }
  return names;
}

std::string user_locale_name(System& system) {
  const std::u16string units = system.user_default_locale_units();
  // Fewer than two units is a failure or a name of no characters.
  if (units.size() < 2) return {};
  std::string name = utf8_from_utf16(std::u16string_view(units).substr(0, units.size() - 1));
  // What follows "_" is a sort order (de-DE_phoneb), not part of the locale.
  name.resize(std::min(name.find('_'), name.size()));
  return name;
}

bool probe_vulkan(System& system) { return system.load_vulkan_loader(); }

JobGuardStatus install_job_guard(System& system) {
  const auto failed = [](std::string_view step, std::uint32_t code) {
    return std::unexpected(JobGuardFailure{.step = step, .code = code});
  };
  const auto job = system.create_job();
  if (!job) return failed("CreateJobObject", job.error());
  job_slot.store(*job);
  if (const auto set = system.set_job_limit_flags(*job, JOB_LIMIT_FLAGS); !set) {
    return failed("SetInformationJobObject", set.error());
  }
  if (const auto assigned = system.assign_current_process(*job); !assigned) {
    return failed("AssignProcessToJobObject", assigned.error());
  }
  const auto in_job = system.current_process_in_job(*job);
  if (!in_job) return failed("IsProcessInJob", in_job.error());
  if (!*in_job) return failed("assignment did not take effect", 0);
  const auto flags = system.job_limit_flags(*job);
  if (!flags) return failed("QueryInformationJobObject", flags.error());
  if ((*flags & JOB_LIMIT_FLAGS) != JOB_LIMIT_FLAGS) return failed("job limits did not take effect", *flags);
  return {};
}

SystemHandle job_guard_handle() { return job_slot.load(); }

std::string job_guard_status_text(const JobGuardStatus& status) {
  if (status) return "job: kill-on-close guard installed";
  return std::format("job: guard NOT installed ({} failed, err={}); a hard kill can strand llama-server",
                     status.error().step, status.error().code);
}

std::expected<std::uint32_t, std::string> spawn_breakaway(System& system, const std::filesystem::path& program,
                                                          std::span<const std::string> arguments) {
  // The child sees its own name only as its first argument, so a lossy text will do there.
  return system.start_process_outside_job(program, windows_command_line(lossy_path_text(program), arguments));
}

std::expected<std::uint32_t, std::string> spawn_handing_on(System& system, const std::filesystem::path& program,
                                                           std::span<const std::string> arguments,
                                                           std::chrono::milliseconds wait) {
  if (auto outside = spawn_breakaway(system, program, arguments)) return outside;
  // The refusal of a job is not told apart from other failures: those fail
  // the second start too, which then gives its own error.
  return system.run_process_in_job(program, windows_command_line(lossy_path_text(program), arguments), wait);
}

InstanceLock single_instance_lock(System& system, std::string_view name, std::chrono::milliseconds budget,
                                  const Sleeper& sleep) {
  std::chrono::milliseconds waited{0};
  for (;;) {
    const MutexCreation creation = system.create_named_mutex(name);
    if (creation.handle == SystemHandle::None) {
      // A mutex this user may not open belongs to a copy running elevated:
      // another copy, like a mutex that exists. Any other failure leaves the
      // program to run without the guard.
      if (creation.last_error != SYSTEM_ERROR_ACCESS_DENIED) return InstanceAcquired{};
    } else if (creation.last_error != SYSTEM_ERROR_ALREADY_EXISTS) {
      return InstanceAcquired{creation.handle};
    } else {
      system.close_handle(creation.handle);
    }
    if (waited >= budget) return AlreadyRunning{};
    const std::chrono::milliseconds pause = std::min(SINGLE_INSTANCE_WAIT_STEP, budget - waited);
    sleep(pause);
    waited += pause;
  }
}

InstanceLock acquire_single_instance(System& system) {
  return single_instance_lock(system, SINGLE_INSTANCE_MUTEX_NAME, SINGLE_INSTANCE_WAIT_BUDGET, sleep_on_this_thread);
}

void release_single_instance(System& system, std::atomic<SystemHandle>& slot) {
  const SystemHandle handle = slot.exchange(SystemHandle::None);
  if (handle != SystemHandle::None) system.close_handle(handle);
}

}  // namespace sprelo
