#pragma once
// The shell's set-up hook: once the shell is ready, on the main thread, it
// keeps the application, applies the stored language pair and pill options,
// brings up the tray, logs the moment and starts the runtime thread, from
// which point dictation can begin. The tray, the pill and the runtime thread
// are other parts of the program, handed in here; a piece not handed in is
// left out.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "app/shell/app_slots.h"
#include "core/store/settings.h"
#include "winshell/web_shell.h"

namespace sprelo {

struct SetupServices {
  std::filesystem::path data_dir;
  AppSlots& slots;
  // The pill's options, and where it tells that the colour theme changed.
  std::function<void(PillShows shows, std::int32_t scale_percent)> set_overlay_options;
  std::function<void(std::function<void()> callback)> set_theme_change_callback;
  // The tray: menu, tooltip, icon image and handlers for these settings; and
  // what it does when the colour theme changed.
  std::function<std::expected<void, std::string>(const Settings& settings)> set_up_tray;
  std::function<void()> on_system_theme_changed;
  // The runtime thread's body, run on a thread of its own that is never joined.
  std::function<void(WebShell& app)> runtime_thread_main;
};

// The set-up hook. Fails with the tray's error, or when the runtime thread
// cannot be created; the shell then stops the process.
std::expected<void, std::string> setup_app(WebShell& app, const SetupServices& services);

}  // namespace sprelo
