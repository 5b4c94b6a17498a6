// The tray image as a Windows icon handle.

#include "winshell/win32/notify_icon.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sprelo
