#pragma once
// The program's icon in the notification area, as the Win32 web shell offers
// it: the icon with its tooltip and its popup menu of TrayMenuEntry items,
// with the menu's choices and the icon's pointer events handed to the
// handlers. The icon lives under a hidden top-level window of the creating
// thread, whose message loop must run; the window hears Explorer's
// "TaskbarCreated" broadcast and adds the icon again after Explorer restarted.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "winshell/web_shell.h"

namespace sprelo {

// The message the icon's events arrive with at the host's window.
inline constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 1;
// A tooltip holds at most this many UTF-16 units before its terminating NUL.
inline constexpr std::size_t TRAY_TIP_UNITS = 127;

// The tooltip as Windows takes it: cut to TRAY_TIP_UNITS without splitting a
// surrogate pair.
std::wstring tray_tip_units(std::string_view text);

class TrayHost {
 public:
  using MenuHandler = std::function<void(std::string_view id)>;
  using IconHandler = std::function<void(const TrayIconEvent&)>;

  // Makes the hidden window on this thread and adds the icon, without an
  // image until one is set. Fails with the system's text when the window
  // can't be made; an icon the taskbar does not take now is added when the
  // taskbar announces itself.
  static std::expected<std::unique_ptr<TrayHost>, std::string> create(UINT icon_id);
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  // Replaces the menu whole; gives the error when Windows refuses an item,
  // and then keeps the menu it had.
  std::optional<std::string> set_menu(std::span<const TrayMenuEntry> entries);
  // Gives an error when the taskbar holds the icon and refused the new text.
  std::optional<std::string> set_tooltip(std::string_view text);
  // The image from render_tray_icon's bytes; false when no icon could be made.
  bool set_icon(std::span<const std::uint8_t> rgba, std::uint32_t n);
  // The program's application icon at the small-icon size; false when the
  // program carries none.
  bool set_app_icon();
  void set_handlers(MenuHandler on_menu, IconHandler on_icon);

  // Whether the taskbar holds the icon now.
  bool added() const { return added_; }
  HWND window() const { return window_; }
  UINT icon_id() const { return icon_id_; }

 private:
  TrayHost(HWND window, UINT icon_id);
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  NOTIFYICONDATAW icon_data(UINT flags) const;
  void add();
  // Owns the handle from now on.
  void set_icon(HICON icon);
  // False when the taskbar holds the icon and refused the change.
  bool modify(UINT flags);
  void on_icon_message(WPARAM wparam, LPARAM lparam);
  void show_menu(POINT at);

  HWND window_;
  UINT icon_id_;
  bool added_ = false;
  HICON icon_ = nullptr;
  std::wstring tip_;
  HMENU menu_ = nullptr;
  std::vector<std::string> menu_ids_;  // a menu item's command is its index here plus one
  MenuHandler on_menu_;
  IconHandler on_icon_;
};

}  // namespace sprelo
