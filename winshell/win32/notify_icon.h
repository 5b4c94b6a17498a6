#pragma once
// The tray image as a Windows icon handle, for the notification-area icon,
// and the program's own application icon, which stands in for it when no
// image can be drawn.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <span>

namespace sprelo {

// The resource id of the program file's application icon group, which
// Explorer, the taskbar and the program's windows show.
inline constexpr WORD APP_ICON_RESOURCE = 1;

// An icon of n x n pixels from red, green, blue and straight alpha bytes
// (render_tray_icon's image); nothing when Windows can't make it. The caller
// destroys it with DestroyIcon.
HICON icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t n);

// The application icon of the running program at n x n pixels (the group's
// image nearest that size, scaled when none matches); nothing when the
// program file carries none. The caller destroys it with DestroyIcon.
HICON load_app_icon(std::uint32_t n);

}  // namespace sprelo
