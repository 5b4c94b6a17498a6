/*
 * Puts the tray's menu, tooltip and icon on the shell and keeps them in step with the stored
 * settings. Calls from the runtime thread or the pill's thread only record state and hand
 * refresh_tray or refresh_tray_icon to the main thread through run_on_main_thread. Each menu
 * action reloads "settings.json", changes one field, saves it through apply_settings, sends the
 * saved record to the pages, and then refreshes. That way the check marks always show what was
 * stored, even after a failed save. The hotkey flag is a process-wide atomic, and the
 * runtime-ended reason sits behind a mutex because the runtime thread writes it while the tooltip
 * reads it.
 */
#include "app/tray/tray.h"

#include <atomic>
#include <print>

#include "core/i18n/strings.h"
#include "core/store/settings_file.h"
#include "core/store/settings_json.h"
#include "winshell/endpoints.h"
#include "winshell/tray_icon.h"

namespace sprelo {
namespace {

// Backs hotkey_live(). It is atomic because the runtime thread sets it while other threads read it
// for the tooltip.
std::atomic<bool> g_hotkey_live{false};

}  // namespace

bool hotkey_live() { return g_hotkey_live.load(); }

void reset_hotkey_live() { g_hotkey_live.store(false); }

std::expected<void, std::string> Tray::set_up(const Settings& settings) {
  // Both handlers capture `this`, so the Tray must outlive the shell's use of them.
  services_.shell.set_tray_handlers([this](std::string_view id) { on_tray_menu_event(id); },
                                    [this](const TrayIconEvent& event) { on_tray_icon_event(event); });
  // A refused menu ends set-up with the shell's error before the tooltip or icon is touched.
  if (auto refused = build_tray_menu(settings)) return std::unexpected(std::move(refused->error));
  set_tooltip(settings);
  // Without a drawn image the tray shows the program's own icon; there is always one.
  if (!refresh_tray_icon() && !services_.shell.set_tray_app_icon()) {
    return std::unexpected(std::string(APP_ICON_MISSING));
  }
  return {};
}

std::optional<TrayMenuRefusal> Tray::build_tray_menu(const Settings& settings) {
  // Only the routing part of the state is used by the menu; the hotkey and runtime parts feed the
  // tooltip alone.
  const auto entries = tray_menu_entries(settings, state_for(settings).sends_off_device);
  return services_.shell.set_tray_menu(entries);
}

void Tray::set_tooltip(const Settings& settings) {
  if (auto refused = services_.shell.set_tray_tooltip(tray_tooltip_text(settings, state_for(settings)))) {
    std::println(stderr, "tray: tooltip not updated, it may still be showing stale state: {}", *refused);
  }
}

TrayState Tray::state_for(const Settings& settings) {
  std::optional<std::string> ended;
  {
    // Copies the reason under the lock and releases the lock before the credentials lookup, so
    // on_runtime_ended is never held up by that lookup.
    std::lock_guard lock(runtime_ended_lock_);
    ended = runtime_ended_;
  }
  return {.hotkey_live = hotkey_live(),
          .sends_off_device = sends_off_device(services_.credentials, settings.byo.cleanup, settings.byo.stt),
          .runtime_ended = std::move(ended)};
}

void Tray::refresh_tray() {
  const auto loaded = load_settings(services_.data_dir);
  // With unreadable settings, both menu and tooltip keep what they showed.
  if (!loaded) return;
  if (auto refused = build_tray_menu(loaded->settings)) {
    // The stage only picks the line written to stderr; the tooltip is set in either case.
    if (refused->stage == TrayMenuRefusal::Stage::Build) {
      std::println(stderr, "tray: menu could not be rebuilt: {}", refused->error);
    } else {
      std::println(stderr, "tray: menu not refreshed, it may be showing stale state: {}", refused->error);
    }
  }
  set_tooltip(loaded->settings);
}

void Tray::on_hotkey_live() {
  // The flag is set before the refresh is scheduled, so the refreshed tooltip already reads it as
  // live.
  g_hotkey_live.exchange(true);
  services_.shell.run_on_main_thread([this] { refresh_tray(); });
  services_.shell.emit(HOTKEY_LIVE_EVENT, "null");
}

void Tray::on_runtime_ended(std::string reason) {
  {
    std::lock_guard lock(runtime_ended_lock_);
    // A later reason replaces an earlier one; the tooltip shows the last one given.
    runtime_ended_ = std::move(reason);
  }
  services_.shell.run_on_main_thread([this] { refresh_tray(); });
}

void Tray::on_system_theme_changed() {
  services_.shell.run_on_main_thread([this] { refresh_tray_icon(); });
}

bool Tray::refresh_tray_icon() {
  const std::uint32_t n = tray_icon_size();
  const Argb colour = tray_glyph_colour(system_uses_light_theme(services_.system));
  const auto pixels = render_tray_icon(services_.layer, n, colour);
  // Without pixels the current icon stays; set_up then falls back to the application icon.
  if (!pixels) return false;
  services_.shell.set_tray_icon(*pixels, n);
  return true;
}

void Tray::on_tray_icon_event(const TrayIconEvent& event) {
  // Only the left button's release raises the window; every other icon event does nothing here.
  if (event == TrayIconEvent{.button = TrayIconEvent::Button::Left, .action = TrayIconEvent::Action::Release}) {
    show_main_window(services_.shell);
  }
}

// Ids without a branch, such as the routing and language information lines, do nothing.
void Tray::on_tray_menu_event(std::string_view id) {
  if (id == TRAY_OPEN) {
    show_main_window(services_.shell);
  } else if (id == TRAY_QUIT) {
    // An exit with a code is an exit request that on_run_event lets through, so the program ends
    // rather than staying in the tray.
    services_.shell.exit(0);
  } else if (id == TRAY_MANUAL) {
    open_manual_window(services_.shell, {.asset_exists = services_.asset_exists, .data_dir = services_.data_dir});
  } else if (id == TRAY_LANG_SWAP) {
    swap_languages_for_session();
  } else if (id == TRAY_MODE_HOLD) {
    apply_tray_setting(false);
  } else if (id == TRAY_MODE_TOGGLE) {
    apply_tray_setting(true);
  } else if (id == TRAY_HISTORY) {
    toggle_history();
  }
}

bool Tray::save(const Settings& settings, std::string_view failure_line) {
  const auto outcome = services_.apply_settings(settings);
  if (!outcome) {
    std::println(stderr, "tray: {}: {}", failure_line, outcome.error());
    return false;
  }
  // Stored records are valid UTF-8, so the encoder does not refuse them.
  if (const auto json = settings_to_json(settings, JsonLayout::Compact)) {
    services_.shell.emit(SETTINGS_CHANGED_EVENT, *json);
  }
  return true;
}

void Tray::swap_languages_for_session() {
  auto loaded = load_settings(services_.data_dir);
  if (!loaded) return;
  Settings& settings = loaded->settings;
  // Without a secondary language the menu has no swap entry, so there is nothing to swap.
  if (!settings.secondary_language) return;
  std::swap(settings.primary_language, *settings.secondary_language);
  // A failed save swaps nothing, not even for this session: the refresh shows the stored order.
  save(settings, "languages not swapped, the save failed");
  refresh_tray();
}

void Tray::apply_tray_setting(bool toggle) {
  auto loaded = load_settings(services_.data_dir);
  if (!loaded) return;
  Settings& settings = loaded->settings;
  // Picking the mode that is already stored saves nothing, but the refresh still runs so the
  // checks match the stored mode.
  if (settings.hotkey.toggle != toggle) {
    settings.hotkey.toggle = toggle;
    save(settings, "hotkey mode not saved");
  }
  refresh_tray();
}

void Tray::toggle_history() {
  auto loaded = load_settings(services_.data_dir);
  if (!loaded) return;
  // Turning history on asks nothing; only turning it off asks first, because stored dictations
  // will be deleted.
  const bool switching_off = loaded->settings.history_enabled;
  if (switching_off) {
    const std::expected<bool, std::string> yes = services_.ask_holding_changes(
        translate("dialog.history_title", "Sprelo history"),
        translate("dialog.history_off", "Stop keeping recent dictations, and delete the ones already saved?"),
        Dialogs::Icon::Warning);
    if (!yes) std::println(stderr, "tray: history setting not saved: {}", yes.error());
    // An error (such as another change's question being open) or a "no" leaves history on.
    if (!yes || !*yes) {
      refresh_tray();  // the check mark returns to on
      return;
    }
    // The runtime may have stored a measurement while the question was open.
    loaded = load_settings(services_.data_dir);
    if (!loaded) {
      std::println(stderr, "tray: history setting not saved: {}", fmt_engine_error(loaded.error()));
      refresh_tray();
      return;
    }
  }
  Settings& settings = loaded->settings;
  // The record reloaded after the question keeps any change made meanwhile; only the history flag
  // is flipped.
  settings.history_enabled = !switching_off;
  save(settings, "history setting not saved");
  refresh_tray();
}

}  // namespace sprelo
