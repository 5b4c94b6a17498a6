#include "app/program/windows_program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/commands/flag_commands.h"
#include "app/ipc/invoke_handler.h"
#include "app/ipc/task_runtime.h"
#include "app/program/program_commands.h"
#include "app/runtime/runtime_pill.h"
#include "app/runtime/runtime_thread.h"
#include "app/settings/apply_settings.h"
#include "app/shell/app_slots.h"
#include "app/shell/restart.h"
#include "app/shell/setup.h"
#include "app/shell/startup.h"
#include "app/tray/tray.h"
#include "app/web/app_config.h"
#include "app/web/serving.h"
#include "core/models/environment.h"
#include "core/models/machine_profile.h"
#include "core/os/os.h"
#include "core/store/data_dir.h"
#include "core/store/history.h"
#include "winshell/canvas.h"
#include "winshell/clipboard.h"
#include "winshell/credentials.h"
#include "winshell/desktop.h"
#include "winshell/dialogs.h"
#include "winshell/event_loop.h"
#include "winshell/key_input.h"
#include "winshell/key_state.h"
#include "winshell/keyboard_hook.h"
#include "winshell/overlay_pill.h"
#include "winshell/secure_field.h"
#include "winshell/store_rating.h"
#include "winshell/system.h"
#include "winshell/text_delivery.h"
#include "winshell/win32/webview_shell.h"

namespace sprelo {
namespace {

// The desktop pieces the runtime thread dictates with, made once.
struct RuntimeParts {
  explicit RuntimeParts(AudioHost& microphone) : microphone(microphone) {}

  std::unique_ptr<Desktop> desktop = system_desktop();
  std::unique_ptr<Clipboard> clipboard = system_clipboard();
  std::unique_ptr<KeyInput> key_input = system_key_input();
  std::unique_ptr<KeyState> keys = system_key_state();
  SecureFieldDetector secure_field{*desktop};
  TextDelivery delivery{*clipboard, *key_input, *keys, secure_field};
  OverlayPill pill{system_drawing_layer()};
  OverlayRuntimePill runtime_pill{pill};
  AudioHost& microphone;
};

// The runtime thread's hidden window and its message loop. The process may
// be ended once the user's session has: what history.json is owed goes first.
std::shared_ptr<EventLoop> open_runtime_loop() {
  return open_runtime_window_loop([] { (void)finish_owed_history_changes(); });
}

// Everything the program is made of beside the shell; it lives until the
// process ends, so every reference handed out stays good on every thread.
struct Program {
  explicit Program(AudioHost& microphone) : parts(microphone) {}

  std::filesystem::path home = data_dir();
  std::unique_ptr<System> system = host_system();
  std::unique_ptr<Dialogs> dialogs = system_dialogs();
  std::unique_ptr<CredentialStore> credentials = system_credential_store();
  std::unique_ptr<StoreRating> store = system_store_rating();
  AppSlots& slots = app_slots();
  RuntimeParts parts;
  std::unique_ptr<Tray> tray;  // made with the shell
  SettingsApplier applier{
      {home, *dialogs, *system, slots, overlay_options(), [this](WebShell&) { tray->refresh_tray(); }}};
  RestartServices restart{*system, slots, package_family_name(), executable_path(), windows_explorer_path(), std::cerr};
  TaskRuntime tasks;
  std::shared_ptr<CommandTable> table = std::make_shared<CommandTable>();

  // Where the shell and the settings set the pill's options, from the main thread.
  std::function<void(PillShows shows, std::int32_t scale_percent)> overlay_options() {
    return [this](PillShows shows, std::int32_t scale) { parts.pill.set_overlay_options(shows, scale); };
  }

  // The command table and the tray once the shell exists, before its set-up.
  void take_shell(WebShell& shell) {
    const AssetTable assets = embedded_assets();
    const AssetLookup asset_exists = [assets](std::string_view name) { return assets.exact(name).has_value(); };
    add_program_commands(*table, {.data_dir = home,
                                  .model_environment = current_model_environment,
                                  .system = *system,
                                  .credentials = *credentials,
                                  .apply_settings = applier.as_seam(),
                                  .restart_app = [this, &shell] { restart_app(shell, restart); },
                                  .shell = shell,
                                  .asset_exists = asset_exists,
                                  .store = *store,
                                  .hotkey_live = hotkey_live});
    disarm_routes_when_main_window_closes(shell);
    tray = std::make_unique<Tray>(TrayServices{
        .shell = shell,
        .ask_holding_changes = [this](std::string_view caption, std::string_view text,
                                      Dialogs::Icon icon) { return applier.ask_holding_changes(caption, text, icon); },
        .credentials = *credentials,
        .apply_settings = applier.as_seam(),
        .data_dir = home,
        .asset_exists = asset_exists,
        .system = *system,
        .layer = system_drawing_layer()});
  }

  // The runtime thread's body, with the tray told when the hotkey is live or dictation ends.
  void run_runtime(WebShell& app) {
    runtime_thread_main({.data_dir = home,
                         .events = app,
                         .on_hotkey_live = [this] { tray->on_hotkey_live(); },
                         .on_runtime_ended = [this](std::string reason) { tray->on_runtime_ended(std::move(reason)); },
                         .job_guard_status = slots.job_guard_status(),
                         .desktop = {.open_event_loop = open_runtime_loop,
                                     .pill = parts.runtime_pill,
                                     .desktop = *parts.desktop,
                                     .secure_field = parts.secure_field,
                                     .delivery = parts.delivery,
                                     .keys = *parts.keys,
                                     .hook = system_keyboard_hook(),
                                     .hook_keys = system_key_state,
                                     .credentials = *credentials,
                                     .audio_host = parts.microphone},
                         .program_folder = running_program_folder()});
  }

  SetupServices setup_services() {
    return {.data_dir = home,
            .slots = slots,
            .set_overlay_options = overlay_options(),
            .set_theme_change_callback = [this](std::function<void()> callback) {
              parts.pill.set_theme_change_callback(std::move(callback));
            },
            .set_up_tray = [this](const Settings& settings) { return tray->set_up(settings); },
            .on_system_theme_changed = [this] { tray->on_system_theme_changed(); },
            .runtime_thread_main = [this](WebShell& app) { run_runtime(app); }};
  }

  // The shell made from the configuration: the WebView2 host, set up, with
  // the configuration's windows opened, then its event loop to the end.
  BuildConfiguration build_configuration() {
    return [this]() -> std::expected<RunShell, std::string> {
      auto context = std::make_shared<const AppContext>(build_app_context(embedded_assets()));
      // The WebView2 shell's loop ends only on an exit asked for with a code,
      // which on_run_event always lets through: closing the last window asks
      // for nothing, and the program stays in the tray.
      return RunShell([this, context](IpcHandler handler, SetupHook setup,
                                      RunEventHandler /*on_run_event*/) -> std::expected<int, std::string> {
        WebViewShell shell(web_content(*context), std::move(handler), *dialogs, home);
        take_shell(shell);
        if (auto ready = setup(shell); !ready) return std::unexpected(ready.error());
        for (const ConfiguredWindow& window : context->windows) {
          if (window.create_at_start) shell.build_window(window.spec);
        }
        return shell.run_event_loop();
      });
    };
  }
};

}  // namespace

void run_windows_program(AudioHost& microphone) {
  // Never destroyed: the process ends below, wherever the runtime thread is.
  Program program(microphone);
  const StartupServices startup{program.home,          *program.system, *program.dialogs,
                                program.slots,         cpu_has_avx2,    sleep_on_this_thread,
                                program.build_configuration(), std::cerr};
  const SetupServices setup = program.setup_services();
  const int code = run_app(startup, invoke_handler(program.table, program.tasks),
                           [&setup](WebShell& app) { return setup_app(app, setup); });
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace sprelo
