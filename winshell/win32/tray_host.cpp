#include "winshell/win32/tray_host.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <format>

#include "winshell/tray_icon.h"
#include "winshell/win32/notify_icon.h"
#include "winshell/win32/system_message.h"
#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"sprelo_tray_window";

// Explorer broadcasts it when the taskbar (re)appears: the icons of the
// Explorer that ended are gone and each program adds its own again.
UINT taskbar_created_message() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

// A menu text as Windows shows it literally: "&" would mark a shortcut key.
std::wstring menu_text(std::string_view text) {
  std::wstring out;
  for (wchar_t unit : to_wide(text)) {
    out += unit;
    if (unit == L'&') out += L'&';
  }
  return out;
}

UINT menu_flags(const TrayMenuEntry& entry) {
  switch (entry.kind) {
    case TrayMenuEntry::Kind::Information:
      return MF_STRING | MF_GRAYED;
    case TrayMenuEntry::Kind::Action:
      return MF_STRING;
    case TrayMenuEntry::Kind::Check:
      return MF_STRING | (entry.checked ? MF_CHECKED : MF_UNCHECKED);
    case TrayMenuEntry::Kind::Separator:
      break;
  }
  return MF_SEPARATOR;
}

// The pointer event of an icon message (with the version-4 form, the message
// sits in the low word); none for the messages that are not pointer events.
std::optional<TrayIconEvent> icon_event(UINT message) {
  using enum TrayIconEvent::Button;
  using enum TrayIconEvent::Action;
  switch (message) {
    case WM_LBUTTONDOWN: return TrayIconEvent{Left, Press};
    case WM_LBUTTONUP: return TrayIconEvent{Left, Release};
    case WM_LBUTTONDBLCLK: return TrayIconEvent{Left, DoubleClick};
    case WM_RBUTTONDOWN: return TrayIconEvent{Right, Press};
    case WM_RBUTTONUP: return TrayIconEvent{Right, Release};
    case WM_RBUTTONDBLCLK: return TrayIconEvent{Right, DoubleClick};
    case WM_MBUTTONDOWN: return TrayIconEvent{Middle, Press};
    case WM_MBUTTONUP: return TrayIconEvent{Middle, Release};
    case WM_MBUTTONDBLCLK: return TrayIconEvent{Middle, DoubleClick};
    case WM_MOUSEMOVE: return TrayIconEvent{None, Move};
    case NIN_POPUPOPEN: return TrayIconEvent{None, Enter};
    case NIN_POPUPCLOSE: return TrayIconEvent{None, Leave};
    default: return std::nullopt;
  }
}

}  // namespace

std::wstring tray_tip_units(std::string_view text) {
  std::wstring units = to_wide(text);
  if (units.size() > TRAY_TIP_UNITS) {
    std::size_t keep = TRAY_TIP_UNITS;
    if (units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;  // a pair is kept whole or not at all
    units.resize(keep);
  }
  return units;
}

std::expected<std::unique_ptr<TrayHost>, std::string> TrayHost::create(UINT icon_id) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = WINDOW_CLASS;
  RegisterClassExW(&window_class);  // registered once per process; a second registration fails harmlessly
  // Top-level, never shown: message-only windows do not hear broadcasts.
  HWND window = CreateWindowExW(0, WINDOW_CLASS, L"Sprelo", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return std::unexpected(system_message(GetLastError()));
  std::unique_ptr<TrayHost> host(new TrayHost(window, icon_id));
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host.get()));
  // An elevated program would otherwise not hear Explorer, which runs unelevated.
  ChangeWindowMessageFilterEx(window, taskbar_created_message(), MSGFLT_ALLOW, nullptr);
  host->add();
  return host;
}

TrayHost::TrayHost(HWND window, UINT icon_id) : window_(window), icon_id_(icon_id) {}

TrayHost::~TrayHost() {
  if (added_) {
    NOTIFYICONDATAW data = icon_data(0);
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  if (menu_ != nullptr) DestroyMenu(menu_);
  if (icon_ != nullptr) DestroyIcon(icon_);
}

std::optional<std::string> TrayHost::set_menu(std::span<const TrayMenuEntry> entries) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return std::format("the menu could not be made: {}", system_message(GetLastError()));
  std::vector<std::string> ids;
  for (const TrayMenuEntry& entry : entries) {
    ids.push_back(entry.id);
    const std::wstring text = menu_text(entry.text);
    const UINT flags = menu_flags(entry);
    if (!AppendMenuW(menu, flags, ids.size(), flags == MF_SEPARATOR ? nullptr : text.c_str())) {
      const DWORD error = GetLastError();
      DestroyMenu(menu);
      return std::format("menu item \"{}\" refused: {}", entry.id, system_message(error));
    }
  }
  if (menu_ != nullptr) DestroyMenu(menu_);
  menu_ = menu;
  menu_ids_ = std::move(ids);
  return std::nullopt;
}

std::optional<std::string> TrayHost::set_tooltip(std::string_view text) {
  tip_ = tray_tip_units(text);
  if (!modify(NIF_TIP | NIF_SHOWTIP)) return "the notification area refused the new tooltip";
  return std::nullopt;
}

bool TrayHost::set_icon(std::span<const std::uint8_t> rgba, std::uint32_t n) {
  HICON icon = icon_from_rgba(rgba, n);
  if (icon == nullptr) return false;
  set_icon(icon);
  return true;
}

bool TrayHost::set_app_icon() {
  HICON icon = load_app_icon(tray_icon_size());
  if (icon == nullptr) return false;
  set_icon(icon);
  return true;
}

void TrayHost::set_icon(HICON icon) {
  if (icon_ != nullptr) DestroyIcon(icon_);
  icon_ = icon;
  modify(NIF_ICON);
}

void TrayHost::set_handlers(MenuHandler on_menu, IconHandler on_icon) {
  on_menu_ = std::move(on_menu);
  on_icon_ = std::move(on_icon);
}

NOTIFYICONDATAW TrayHost::icon_data(UINT flags) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_;
  data.uID = icon_id_;
  data.uFlags = flags;
  data.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
  data.hIcon = icon_;
  std::copy_n(tip_.c_str(), tip_.size() + 1, data.szTip);
  return data;
}

void TrayHost::add() {
  NOTIFYICONDATAW data = icon_data(NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (icon_ != nullptr ? NIF_ICON : 0));
  // A taskbar that announces itself while still holding the icon (as after a
  // change of the screen's scale) refuses a second add; it takes the update.
  added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE || Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
  if (!added_) return;
  data.uVersion = NOTIFYICON_VERSION_4;  // the menu key and Shift+F10 open the menu too
  Shell_NotifyIconW(NIM_SETVERSION, &data);
}

bool TrayHost::modify(UINT flags) {
  if (!added_) return true;  // the icon is added with everything set once the taskbar is there
  NOTIFYICONDATAW data = icon_data(flags);
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void TrayHost::on_icon_message(WPARAM wparam, LPARAM lparam) {
  const UINT message = LOWORD(lparam);
  if (message == WM_CONTEXTMENU) {
    show_menu({GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
    return;
  }
  if (const auto event = icon_event(message); event && on_icon_) on_icon_(*event);
}

void TrayHost::show_menu(POINT at) {
  if (menu_ == nullptr) return;
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(window_);
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const auto command = static_cast<std::size_t>(TrackPopupMenuEx(
      menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | align, at.x, at.y, window_, nullptr));
  PostMessageW(window_, WM_NULL, 0, 0);
  if (command == 0 || command > menu_ids_.size() || !on_menu_) return;
  const std::string id = menu_ids_[command - 1];  // the handler may replace the menu
  on_menu_(id);
}

LRESULT CALLBACK TrayHost::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* host = reinterpret_cast<TrayHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (host != nullptr) {
    if (message == TRAY_CALLBACK_MESSAGE) {
      host->on_icon_message(wparam, lparam);
      return 0;
    }
    if (message == taskbar_created_message()) {
      host->add();
      return 0;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace sprelo
