#pragma once
// The icons in Wine's notification area, which is a window of its own
// ("Shell_TrayWnd", one "__wine_tray_icon" child per icon).

#include <windows.h>

namespace sprelo::testing {

inline int wine_tray_icon_count() {
  const HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  int count = 0;
  for (HWND icon = nullptr; tray != nullptr && (icon = FindWindowExW(tray, icon, L"__wine_tray_icon", nullptr));) {
    ++count;
  }
  return count;
}

}  // namespace sprelo::testing
