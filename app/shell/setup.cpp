/*
 * Runs the start-up steps in a fixed order: keep the application, load settings, apply the
 * languages and pill options, bring up the tray, hook the theme callback, log, and only then spawn
 * the runtime thread.
 */
#include "app/shell/setup.h"

#include <format>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/store/diagnostic_log.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "core/text/languages.h"

namespace sprelo {

std::expected<void, std::string> setup_app(WebShell& app, const SetupServices& services) {
  // The result is ignored, because a second call keeps the application that was set first.
  services.slots.set_app(app);

  // Writes the first-run file when there is none; anything unreadable gives the defaults.
  Settings settings = default_settings();
  if (auto loaded = load_settings(services.data_dir)) settings = std::move(loaded->settings);

  std::optional<std::string> secondary;
  if (settings.secondary_language) secondary = std::string(language_code(*settings.secondary_language));
  set_session_languages(std::string(language_code(settings.primary_language)), std::move(secondary));

  if (services.set_overlay_options) services.set_overlay_options(settings.pill.shows, pill_scale_percent(settings.pill));

  if (services.set_up_tray) {
    // A tray failure returns here, so the runtime thread is never spawned without a tray.
    if (auto tray = services.set_up_tray(settings); !tray) return std::unexpected(tray.error());
  }
  if (services.set_theme_change_callback && services.on_system_theme_changed) {
    services.set_theme_change_callback(services.on_system_theme_changed);
  }

  log_startup_line("tray up");

  if (services.runtime_thread_main) {
    try {
      // std::thread throws std::system_error when no thread can be created; once detached it is
      // never joined, so app must outlive it.
      std::thread(services.runtime_thread_main, std::ref(app)).detach();
    } catch (const std::system_error& error) {
      return std::unexpected(std::format("failed to spawn the runtime thread: {}", error.what()));
    }
  }
  return {};
}

}  // namespace sprelo
