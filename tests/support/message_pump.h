// Pumping a Windows test thread's messages while waiting for something the
// pumped windows bring about (a tray icon, a menu, a notification).
#pragma once

#include <windows.h>

#include <chrono>

namespace sprelo::testing {

// Pumps this thread's messages until `done` holds or `limit` is up; gives `done`.
template <typename Done>
bool pump_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

}  // namespace sprelo::testing
