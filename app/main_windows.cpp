// The Windows program: a GUI program without a console window that reads no
// arguments of its own. Its pieces are put together here and the start-up
// runs on the main thread; until the WebView2 host is in place the shell is
// the recording stand-in, whose event loop keeps the program alive in the
// background.

#include <windows.h>

#include <iostream>
#include <memory>

#include "app/ipc/invoke_handler.h"
#include "app/ipc/shell_commands.h"
#include "app/settings/apply_settings.h"
#include "app/shell/app_slots.h"
#include "app/shell/restart.h"
#include "app/shell/setup.h"
#include "app/shell/startup.h"
#include "core/models/environment.h"
#include "core/models/machine_profile.h"
#include "core/os/os.h"
#include "core/store/data_dir.h"
#include "winshell/dialogs.h"
#include "winshell/standin/recording_web_shell.h"
#include "winshell/system.h"

namespace sprelo {
namespace {

// The shell that the configuration stands for: set up, then its event loop.
RunShell standin_shell(std::shared_ptr<RecordingWebShell> shell) {
  return [shell](IpcHandler /*handler*/, SetupHook setup, RunEventHandler on_run_event) -> std::expected<int, std::string> {
    if (auto ready = setup(*shell); !ready) return std::unexpected(ready.error());
    return shell->run_event_loop(on_run_event);
  };
}

int run_program() {
  const std::unique_ptr<System> system = host_system();
  const std::unique_ptr<Dialogs> dialogs = system_dialogs();
  AppSlots& slots = app_slots();
  const std::filesystem::path home = data_dir();
  const auto shell = std::make_shared<RecordingWebShell>();
  TaskRuntime tasks;

  SettingsApplier applier({home, *dialogs, *system, slots, nullptr, nullptr});
  const RestartServices restart{*system, slots, package_family_name(), executable_path(), windows_explorer_path(),
                                std::cerr};
  auto table = std::make_shared<CommandTable>();
  add_shell_commands(*table, {current_model_environment, *system, applier.as_seam(),
                              [&restart, shell] { restart_app(*shell, restart); }, shell, DownloadEnvironment{}});

  const StartupServices startup{home,
                                *system,
                                *dialogs,
                                slots,
                                cpu_has_avx2,
                                sleep_on_this_thread,
                                [shell] { return std::expected<RunShell, std::string>(standin_shell(shell)); },
                                std::cerr};
  const SetupServices setup{home, slots, nullptr, nullptr, nullptr, nullptr, nullptr};
  return run_app(startup, invoke_handler(table, tasks), [&setup](WebShell& app) { return setup_app(app, setup); });
}

}  // namespace
}  // namespace sprelo

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*command_line*/, int /*show*/) {
  return sprelo::run_program();
}
