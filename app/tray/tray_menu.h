#pragma once
// What the tray shows, decided from the stored settings and the program's
// state alone: the menu's entries with their checks, and the tooltip. Every
// text is looked up in the interface language at the time of the call.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/settings.h"
#include "winshell/web_shell.h"

namespace sprelo {

// The menu entries' ids.
inline constexpr std::string_view TRAY_ROUTING = "routing";
inline constexpr std::string_view TRAY_LANG_PRIMARY = "lang:primary";
inline constexpr std::string_view TRAY_LANG_SECONDARY = "lang:secondary";
inline constexpr std::string_view TRAY_LANG_SWAP = "lang:swap";
inline constexpr std::string_view TRAY_MODE_HOLD = "mode:hold";
inline constexpr std::string_view TRAY_MODE_TOGGLE = "mode:toggle";
inline constexpr std::string_view TRAY_HISTORY = "history:enabled";
inline constexpr std::string_view TRAY_MANUAL = "manual";
inline constexpr std::string_view TRAY_OPEN = "open";
inline constexpr std::string_view TRAY_QUIT = "quit";

// What the tray tells besides the stored settings.
struct TrayState {
  bool hotkey_live = false;
  bool sends_off_device = false;          // an own endpoint in use lies off this machine
  std::optional<std::string> runtime_ended;  // why dictation will not run in this process
};

// The entries, top to bottom: the routing line and a separator when
// dictations leave the machine; the two languages with "Swap them" and a
// separator when a secondary language is set; the two hotkey modes and the
// history switch as checks; a separator; manual, open and quit.
std::vector<TrayMenuEntry> tray_menu_entries(const Settings& settings, bool sends_off_device);

// The tooltip: why dictation is not running once the runtime has ended;
// the starting text until the hotkey is live; else the languages, followed by
// the routing sentence when dictations leave the machine.
std::string tray_tooltip_text(const Settings& settings, const TrayState& state);

}  // namespace sprelo
