#pragma once
// The road into the program: the start-up checks on the main thread (the
// interface language for the refusal boxes, the processor, a copy already
// running, the job that ends the program's children with it), the shell's
// configuration built on a thread with a large stack, and the shell's event
// loop, which runs for the rest of the process (after it, only the changes
// still owed to history.json are made). Closing the last window does not end
// the program; only an exit asked for with a code does.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/shell/app_slots.h"
#include "core/base/clock.h"
#include "winshell/dialogs.h"
#include "winshell/system.h"
#include "winshell/web_shell.h"

namespace sprelo {

// The caption of the start-up refusal boxes.
inline constexpr std::string_view STARTUP_CAPTION = "Sprelo";
// The stack of the thread that builds the shell's configuration.
inline constexpr std::size_t CONFIGURATION_STACK_BYTES = 8 * 1024 * 1024;
// The exit code when the configuration cannot be built, and after any other
// fatal start-up error.
inline constexpr int EXIT_FATAL = 101;

// Builds the shell from the configuration with the command handler and the
// set-up hook, then runs its event loop on this thread until an exit request
// is let through; gives the request's code, or the error that stopped the
// shell (its build, or the set-up hook's error).
using RunShell = std::function<std::expected<int, std::string>(IpcHandler handler, SetupHook setup,
                                                               RunEventHandler on_run_event)>;

// Builds the shell's configuration; gives the shell made from it, or why it failed.
using BuildConfiguration = std::function<std::expected<RunShell, std::string>()>;

struct StartupServices {
  std::filesystem::path data_dir;
  System& system;
  Dialogs& dialogs;
  AppSlots& slots;
  std::function<bool()> cpu_has_avx2;
  Sleeper sleep;  // the pauses while a previous copy lets go of the single-instance mutex
  BuildConfiguration build_configuration;
  std::ostream& errors;  // the standard error stream
};

// The event loop's exit requests: one with a code (Quit, a restart) proceeds;
// one without (the last window closed) is prevented, and the program stays in
// the tray.
bool on_run_event(const ExitRequest& request);

// Runs the start-up and then the shell, and once the shell's loop has ended
// tries once more every deletion and take-back history.json is still owed
// by this process. Gives the process's exit code: 0
// after a refusal box (no AVX2, another copy running), the code of the exit
// request that ended the loop, or EXIT_FATAL when the configuration or the
// shell failed (the reason written to `errors`).
int run_app(const StartupServices& services, IpcHandler handler, SetupHook setup);

}  // namespace sprelo
