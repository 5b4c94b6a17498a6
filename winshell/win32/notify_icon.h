#pragma once
// The tray image as a Windows icon handle, for the notification-area icon.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <span>

namespace sprelo {

// An icon of n x n pixels from red, green, blue and straight alpha bytes
// (render_tray_icon's image); nothing when Windows can't make it. The caller
// destroys it with DestroyIcon.
HICON icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t n);

}  // namespace sprelo
