#pragma once
// The icons in Wine's notification area, which is a window of its own
// ("Shell_TrayWnd", one "__wine_tray_icon" child per icon).

#include <windows.h>

namespace sprelo::testing {

// The icon after `previous`, or the first one when it is nullptr; nullptr when there is none.
inline HWND wine_tray_icon_after(HWND previous) {
  const HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  return tray == nullptr ? nullptr : FindWindowExW(tray, previous, L"__wine_tray_icon", nullptr);
}

inline int wine_tray_icon_count() {
  int count = 0;
  for (HWND icon = wine_tray_icon_after(nullptr); icon != nullptr; icon = wine_tray_icon_after(icon)) ++count;
  return count;
}

}  // namespace sprelo::testing
