#pragma once
// Small desktop services the shell needs at start and now and then later:
// the taskbar's light-or-dark flag, the user's interface languages and
// locale, whether a Vulkan loader is installed, the job that ends the
// program's child processes with it, starting a process outside that job (or
// inside it, when a job forbids breaking away), and the named mutex that
// allows one running copy per signed-in user. The decisions are written once
// here over the System seam: on Windows the Win32 adapter fills it, elsewhere
// a scripted stand-in. Nothing here logs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/clock.h"

namespace sprelo {

// The registry key under the current user that holds the theme flags, and
// the flag of the taskbar and system chrome (a DWORD, 1 = light).
inline constexpr std::string_view THEME_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr std::string_view SYSTEM_USES_LIGHT_THEME = "SystemUsesLightTheme";

inline constexpr std::string_view VULKAN_LOADER = "vulkan-1.dll";

// Kill-on-close and breakaway-allowed, the limits of the child-process job.
inline constexpr std::uint32_t JOB_LIMIT_KILL_ON_JOB_CLOSE = 0x2000;
inline constexpr std::uint32_t JOB_LIMIT_BREAKAWAY_OK = 0x0800;
inline constexpr std::uint32_t JOB_LIMIT_FLAGS = JOB_LIMIT_KILL_ON_JOB_CLOSE | JOB_LIMIT_BREAKAWAY_OK;

inline constexpr std::string_view SINGLE_INSTANCE_MUTEX_NAME = "Local\\Sprelo.SingleInstance.v1";
// How long a new copy waits for a previous one to let go of the mutex, and
// the longest pause between two tries.
inline constexpr std::chrono::milliseconds SINGLE_INSTANCE_WAIT_BUDGET{2000};
inline constexpr std::chrono::milliseconds SINGLE_INSTANCE_WAIT_STEP{50};

// The longest locale name with its terminating zero, in UTF-16 units.
inline constexpr std::size_t LOCALE_NAME_UNITS = 85;

// The system's error codes that the decisions here tell apart.
inline constexpr std::uint32_t SYSTEM_ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t SYSTEM_ERROR_ALREADY_EXISTS = 183;

// An open handle of the system (a mutex, a job), opaque above the seam.
enum class SystemHandle : std::uintptr_t { None = 0 };

// What creating a named mutex gave: the handle (None when the call failed)
// and the system's last error right after the call (SYSTEM_ERROR_ALREADY_EXISTS
// when the handle is to a mutex that existed before).
struct MutexCreation {
  SystemHandle handle = SystemHandle::None;
  std::uint32_t last_error = 0;
};

// What the file manager is asked to show: a folder, or a file selected in
// its folder.
enum class ShellView { Folder, SelectFile };

// The seam to the system. Each call reports its own failure; the error side
// of every expected is the system's error code of the failed call.
class System {
 public:
  virtual ~System() = default;

  // The DWORD value of that name under the current user's THEME_KEY; none
  // when the key or value is missing, the value is not a DWORD, or the read fails.
  virtual std::optional<std::uint32_t> theme_dword(std::string_view value_name) = 0;

  // The user's preferred interface languages as the system lists them: the
  // names, most preferred first, each ended by a zero unit, the list ended by
  // one more. Empty when either call fails or the list has no length.
  virtual std::u16string preferred_ui_language_units() = 0;

  // The units the user's locale-name call wrote into its buffer of
  // LOCALE_NAME_UNITS, the terminating zero included; empty when it failed.
  virtual std::u16string user_default_locale_units() = 0;

  // Loads VULKAN_LOADER and keeps it loaded; true when a module was loaded.
  virtual bool load_vulkan_loader() = 0;

  // A new job object without a name; it is never closed.
  virtual std::expected<SystemHandle, std::uint32_t> create_job() = 0;
  // Sets the job's extended limits: all zero but for these basic limit flags.
  virtual std::expected<void, std::uint32_t> set_job_limit_flags(SystemHandle job, std::uint32_t flags) = 0;
  virtual std::expected<void, std::uint32_t> assign_current_process(SystemHandle job) = 0;
  virtual std::expected<bool, std::uint32_t> current_process_in_job(SystemHandle job) = 0;
  // The basic limit flags the job reports back.
  virtual std::expected<std::uint32_t, std::uint32_t> job_limit_flags(SystemHandle job) = 0;

  // Starts the program with this command line outside the current job,
  // inheriting the environment, current directory and standard handles, and
  // gives its process id without waiting for it; or the system's error text.
  virtual std::expected<std::uint32_t, std::string> start_process_outside_job(const std::filesystem::path& program,
                                                                            std::string_view command_line) = 0;
  // Starts it the same way but inside the current job, and waits up to
  // `wait` for it to end; gives its process id, also when it still runs
  // then, or the system's error text.
  virtual std::expected<std::uint32_t, std::string> run_process_in_job(const std::filesystem::path& program,
                                                                     std::string_view command_line,
                                                                     std::chrono::milliseconds wait) = 0;

  // Starts the file manager ("explorer.exe") on the path without waiting for
  // it; or the system's error text.
  virtual std::expected<void, std::string> open_shell(const std::filesystem::path& path, ShellView view) = 0;

  // Creates, or opens when it exists, the named mutex, not owned by the caller.
  virtual MutexCreation create_named_mutex(std::string_view name) = 0;

  virtual void close_handle(SystemHandle handle) = 0;
};

// The services of the system the program runs on (on Linux a stand-in that
// answers like a machine without any of them).
std::unique_ptr<System> host_system();

// --- Theme, languages, locale, graphics ---------------------------------------

// True only when the value under THEME_KEY reads as the DWORD 1.
bool read_theme_flag(System& system, std::string_view value_name);

// True when the taskbar and system chrome are light; false, also on any failure, means dark.
bool system_uses_light_theme(System& system);

// The user's preferred interface language names (such as "en-US"), most
// preferred first; empty when the system gives none.
std::vector<std::string> preferred_ui_languages(System& system);

// The user's locale name without a sort-order suffix ("de-DE_phoneb" gives
// "de-DE"); empty when the system gives none.
std::string user_locale_name(System& system);

// True when a Vulkan loader is installed; nothing of Vulkan is called.
bool probe_vulkan(System& system);

// --- Child-process job ----------------------------------------------------------

// Why the job guard is not in place: the step that failed, named by the
// system call or the check, and the call's error code or what the check saw.
struct JobGuardFailure {
  std::string_view step;  // a static text
  std::uint32_t code = 0;

  bool operator==(const JobGuardFailure&) const = default;
};

// Installed, or the failure.
using JobGuardStatus = std::expected<void, JobGuardFailure>;

// Puts the current process into a new job that ends every process still in it
// when the job's last handle closes, which happens when this process ends,
// even by a hard kill; children started later join it. Call once, early,
// before any child exists. The job, once created, stays open even when a
// later step fails.
JobGuardStatus install_job_guard(System& system);

// The job of install_job_guard, or None before it created one.
SystemHandle job_guard_handle();

// The diagnostic log line of the guard's outcome.
std::string job_guard_status_text(const JobGuardStatus& status);

// Starts the program with the arguments, in order, outside the job, so it
// survives this process; gives its process id or the error of the start.
std::expected<std::uint32_t, std::string> spawn_breakaway(System& system, const std::filesystem::path& program,
                                                          std::span<const std::string> arguments);

// How long a program that hands a start on is given to do so.
inline constexpr std::chrono::milliseconds HAND_ON_WAIT{5000};

// Starts a program that only hands the start on to another process (the
// shell's explorer.exe opening an installed application): outside the job
// like spawn_breakaway, or, when that fails because a job this process is in
// forbids breaking away, inside the job, waiting up to `wait` for it to end
// so that it is not ended with this process before it has handed on. Gives
// its process id or the error of the last start tried.
std::expected<std::uint32_t, std::string> spawn_handing_on(System& system, const std::filesystem::path& program,
                                                           std::span<const std::string> arguments,
                                                           std::chrono::milliseconds wait = HAND_ON_WAIT);

// --- Single instance ---------------------------------------------------------------

// This copy holds the single-instance mark: the mutex handle, or None when the
// mutex could not be created at all and the program runs without the guard.
struct InstanceAcquired {
  SystemHandle handle = SystemHandle::None;

  bool operator==(const InstanceAcquired&) const = default;
};

// Another copy holds the mark.
struct AlreadyRunning {
  bool operator==(const AlreadyRunning&) const = default;
};

using InstanceLock = std::variant<InstanceAcquired, AlreadyRunning>;

// Tries the named mutex at once and then every SINGLE_INSTANCE_WAIT_STEP (the
// last pause shortened to fit) until the budget has been waited, giving
// already running only after the try at the budget's end. A mutex that
// exists, or that exists with an access list this user may not open (a copy
// running elevated), means another copy; a mutex that cannot be created for
// any other reason counts as acquired without a handle.
InstanceLock single_instance_lock(System& system, std::string_view name, std::chrono::milliseconds budget,
                                  const Sleeper& sleep);

// The program's lock: SINGLE_INSTANCE_MUTEX_NAME, SINGLE_INSTANCE_WAIT_BUDGET,
// waiting on this thread.
InstanceLock acquire_single_instance(System& system);

// Takes the handle out of the slot, leaving None, and closes it when there was
// one; releasing from several places closes it once.
void release_single_instance(System& system, std::atomic<SystemHandle>& slot);

}  // namespace sprelo
