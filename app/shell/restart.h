#pragma once
// Restarting the program: this copy tries once more what history.json is
// owed (a deletion or take-back that could not reach it), lets go of the
// single-instance mutex, starts a new copy outside its job (a packaged
// installation through the shell's application folder, inside the job when a
// job forbids leaving it) and asks the event loop to end with code 0.
// A copy that could not be started leaves this one running, holding the
// mutex again so that no second copy can start beside it.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "app/shell/app_slots.h"
#include "winshell/system.h"
#include "winshell/web_shell.h"

namespace sprelo {

struct RestartServices {
  System& system;
  AppSlots& slots;
  std::optional<std::string> package_family;          // the package family name of a packaged installation
  std::optional<std::filesystem::path> own_executable;  // none when the system cannot tell it
  std::filesystem::path explorer;                      // "explorer.exe" in the Windows folder
  std::ostream& errors;                                // the standard error stream
};

// The restart_app command's body; it answers null whatever happened, and a
// failure shows only on `errors` as a "[restart] " line.
void restart_app(WebShell& app, const RestartServices& services);

// The Windows folder's "explorer.exe", from the environment value "SystemRoot".
std::filesystem::path windows_explorer_path();

}  // namespace sprelo
