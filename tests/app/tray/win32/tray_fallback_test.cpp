// The tray on the Win32 shell under Wine, on the virtual display of
// scripts/test-windows: when its image cannot be drawn, the notification area
// shows the application icon of the program file instead (this test program
// carries the program's icon group). Read from the screen: the application
// icon has the pill's blue level bars, the drawn image is one grey glyph.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <vector>

#include "app/tray/tray.h"
#include "core/i18n/strings.h"
#include "core/store/settings.h"
#include "tests/support/files.h"
#include "tests/support/message_pump.h"
#include "tests/support/no_canvas_layer.h"
#include "winshell/standin/memory_credential_store.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/standin/scripted_system.h"
#include "winshell/win32/notify_icon.h"
#include "winshell/win32/webview_shell.h"

namespace sprelo {
namespace {

using namespace std::chrono_literals;

WebContent no_pages() {
  return WebContent{
      .serve = [](std::string_view) { return WebResponse{404, "text/plain", "", ""}; },
      .bridge_script = "",
      .permits = [](std::string_view, std::string_view, std::string_view) { return false; },
  };
}

// Wine's notification area is a window of its own ("Shell_TrayWnd") with one
// "__wine_tray_icon" child per icon; the first icon's place on the screen.
std::optional<RECT> first_tray_icon() {
  const HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  const HWND icon = tray != nullptr ? FindWindowExW(tray, nullptr, L"__wine_tray_icon", nullptr) : nullptr;
  RECT area{};
  if (icon == nullptr || !IsWindowVisible(icon) || !GetWindowRect(icon, &area)) return std::nullopt;
  return area;
}

// The screen's pixels in the area, blue, green, red and a fourth byte each.
std::vector<std::uint8_t> screen_pixels(const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Whether the pill's blue (0xFF6461E0, the application icon's bars) shows in the area.
bool shows_the_bars_blue(const RECT& area) {
  const std::vector<std::uint8_t> pixels = screen_pixels(area);
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const int blue = pixels[i];
    const int red = pixels[i + 2];
    if (blue > 120 && blue - red > 60) return true;
  }
  return false;
}

using testing::pump_until;

TEST(TrayFallback, AnImageThatCannotBeDrawnLeavesTheApplicationIconInTheNotificationArea) {
  HICON carried = load_app_icon(16);
  ASSERT_NE(carried, nullptr) << "the test program carries the application icon";
  DestroyIcon(carried);
  install_ui_table("en", {});
  testing::NoCanvasLayer no_canvas;
  const struct {
    const char* name;
    DrawingLayer& layer;
    bool application_icon;
  } cases[] = {
      {"drawn", system_drawing_layer(), false},
      {"not drawn", no_canvas, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir data;
    ScriptedDialogs dialogs;
    MemoryCredentialStore credentials;
    ScriptedSystem system;
    WebViewShell shell(no_pages(), [](IpcCall, IpcResolver) { return false; }, dialogs, data.path());
    Tray tray({.shell = shell,
               .ask_holding_changes = nullptr,
               .credentials = credentials,
               .apply_settings = nullptr,
               .data_dir = data.path(),
               .asset_exists = nullptr,
               .system = system,
               .layer = c.layer});

    ASSERT_TRUE(tray.set_up(default_settings()).has_value());

    std::optional<RECT> icon;
    ASSERT_TRUE(pump_until([&] { return (icon = first_tray_icon()).has_value(); }));
    // Give the notification area time to paint the image it was handed.
    pump_until([] { return false; }, 1s);
    EXPECT_EQ(shows_the_bars_blue(*icon), c.application_icon);
  }
}

}  // namespace
}  // namespace sprelo
