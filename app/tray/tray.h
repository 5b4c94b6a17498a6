#pragma once
// The tray icon's behaviour: its menu and tooltip rebuilt from "settings.json"
// after every change, the actions behind the menu and the icon click, the
// icon redrawn when the taskbar switches between light and dark, and the two
// moments of the runtime thread that the tooltip tells: the hotkey is live,
// or dictation will not run in this process. Tray failures are
// reported on the standard error stream only; the tray keeps what it showed.

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/tray/tray_menu.h"
#include "app/windows/windows.h"
#include "core/models/apply_settings.h"
#include "winshell/canvas.h"
#include "winshell/credentials.h"
#include "winshell/dialogs.h"
#include "winshell/system.h"
#include "winshell/web_shell.h"

namespace sprelo {

// The event that tells the pages the hotkey works; no payload.
inline constexpr std::string_view HOTKEY_LIVE_EVENT = "hotkey-live";
// Why set-up stops when no tray image can be drawn and the program carries no
// application icon to show instead.
inline constexpr std::string_view APP_ICON_MISSING = "bundled app icon is present";

// The event that hands an open settings window the settings a tray action
// saved; the payload is the whole record as stored.
inline constexpr std::string_view SETTINGS_CHANGED_EVENT = "settings-changed";

// Whether the runtime's keyboard hook is up: false at process start, set once
// and never reset. Any thread may read it.
bool hotkey_live();
// Makes the flag false again, as at process start, for tests that each start
// where a fresh process does; the program never calls it.
void reset_hotkey_live();

// What the tray works with. Everything is the caller's and outlives the tray.
struct TrayServices {
  WebShell& shell;
  // A yes/no question that belongs to a settings change, with every other
  // change held off until it is answered; fails, asking nothing, while
  // another change's question is open.
  std::function<std::expected<bool, std::string>(std::string_view caption, std::string_view text,
                                                 Dialogs::Icon icon)>
      ask_holding_changes;
  CredentialStore& credentials;  // whether an own endpoint sends dictations off the machine
  ApplySettings apply_settings;
  std::filesystem::path data_dir;
  AssetLookup asset_exists;  // the manual's pages
  System& system;            // the taskbar's theme
  DrawingLayer& layer;       // the icon image
};

class Tray {
 public:
  explicit Tray(TrayServices services) : services_(std::move(services)) {}

  // The tray's part of the shell's set-up: the handlers of the icon, the
  // menu and tooltip of these settings, and the icon image, or the program's
  // application icon when no image can be drawn. Fails with the shell's
  // error when it refuses the menu, and with APP_ICON_MISSING when there is
  // neither image nor application icon.
  std::expected<void, std::string> set_up(const Settings& settings);

  // Sets the menu for these settings; gives why when the shell did not take it.
  std::optional<TrayMenuRefusal> build_tray_menu(const Settings& settings);

  // The state the tooltip tells for these settings.
  TrayState state_for(const Settings& settings);

  // Rebuilds menu and tooltip from "settings.json"; unreadable settings
  // leave both as they were. What the shell refuses is written to the
  // standard error stream, and the rest still goes ahead.
  void refresh_tray();

  // From the runtime thread, once its keyboard hook is up: sets the flag,
  // refreshes the tray on the main thread and tells the pages "hotkey-live".
  void on_hotkey_live();

  // From the runtime thread when dictation will not run in this process
  // (its start failed, or it has no microphone or keyboard hook): the tooltip
  // says from then on that dictation is not running, with the reason's text.
  void on_runtime_ended(std::string reason);

  // From the pill's thread when the colour theme changed: schedules
  // refresh_tray_icon on the main thread.
  void on_system_theme_changed();

  // Draws the icon for the taskbar's theme at the small-icon size; nothing
  // changes when no image can be drawn, and then it gives false.
  bool refresh_tray_icon();

  // A left click, when the button is released, raises the settings window.
  void on_tray_icon_event(const TrayIconEvent& event);

  // The action of a menu entry, by its id.
  void on_tray_menu_event(std::string_view id);

  // The three settings the menu changes; each saves through apply_settings,
  // tells the pages and refreshes the tray.
  void swap_languages_for_session();
  void apply_tray_setting(bool toggle);
  void toggle_history();

 private:
  // Sets the tooltip for these settings, writing the shell's refusal.
  void set_tooltip(const Settings& settings);
  // Saves through apply_settings and tells an open settings window; false
  // with the error written after `failure_line` when the save failed.
  bool save(const Settings& settings, std::string_view failure_line);

  TrayServices services_;
  std::mutex runtime_ended_lock_;
  std::optional<std::string> runtime_ended_;
};

}  // namespace sprelo
