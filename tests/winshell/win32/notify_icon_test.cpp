// The tray image as a Windows icon in the notification area, added and
// removed again. Needs the desktop that the Wine test runner provides.

#include "winshell/win32/notify_icon.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <optional>

#include "winshell/tray_icon.h"

namespace sprelo {
namespace {

TEST(NotifyIcon, IconIsMadeFromTheTrayImage) {
  const std::uint32_t n = tray_icon_size();
  const auto image = render_tray_icon(system_drawing_layer(), n, tray_glyph_colour(false));
  ASSERT_TRUE(image.has_value());
  HICON icon = icon_from_rgba(*image, n);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof(colour), &colour);
  EXPECT_EQ(colour.bmWidth, static_cast<LONG>(n));
  EXPECT_EQ(colour.bmHeight, static_cast<LONG>(n));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);

  EXPECT_EQ(icon_from_rgba(*image, n + 1), nullptr);
}

TEST(NotifyIcon, IsAddedAndRemovedAgain) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"tray owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  const std::uint32_t n = tray_icon_size();
  HICON icon = icon_from_rgba(*render_tray_icon(system_drawing_layer(), n, tray_glyph_colour(true)), n);
  ASSERT_NE(icon, nullptr);
  NOTIFYICONDATAW probe{};
  probe.cbSize = sizeof(probe);
  probe.hWnd = owner;
  probe.uID = 1;
  probe.uFlags = NIF_ICON;
  probe.hIcon = icon;
  {
    const NotifyIcon tray(owner, 1, icon);
    ASSERT_TRUE(tray.added());
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe)) << "the icon is there";
  }
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &probe)) << "the icon is gone";
  DestroyIcon(icon);
  DestroyWindow(owner);
}

}  // namespace
}  // namespace sprelo
