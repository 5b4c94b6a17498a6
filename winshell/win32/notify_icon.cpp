#include "winshell/win32/notify_icon.h"

#include "winshell/tray_icon.h"

namespace sprelo {

std::uint32_t tray_icon_size() { return tray_icon_size_for(GetSystemMetrics(SM_CXSMICON)); }

HICON load_app_icon(std::uint32_t n) {
  const auto side = static_cast<int>(n);
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(APP_ICON_RESOURCE), IMAGE_ICON,
                                       side, side, LR_DEFAULTCOLOR));
}

HICON icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t n) {
  if (n == 0 || rgba.size() != static_cast<std::size_t>(n) * n * 4) return nullptr;
  const auto side = static_cast<LONG>(n);
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = side;
  header.bV5Height = -side;  // rows top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                    nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  // Icons take straight alpha in blue, green, red, alpha order.
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    out[i] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i];
    out[i + 3] = rgba[i + 3];
  }
  // With an alpha channel the mask is ignored, but an icon must have one.
  HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);
  HICON icon = nullptr;
  if (mask != nullptr) {
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour;
    icon = CreateIconIndirect(&info);
    DeleteObject(mask);
  }
  DeleteObject(colour);
  return icon;
}

}  // namespace sprelo
