#pragma once
// The tray image as a Windows icon, and the program's icon in the
// notification area: added when made, removed when dropped.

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

class NotifyIcon {
 public:
  // Adds the icon under the owner window and id; added() tells whether
  // Windows took it. The icon stays the caller's.
  NotifyIcon(HWND owner, UINT id, HICON icon);
  ~NotifyIcon();
  NotifyIcon(const NotifyIcon&) = delete;
  NotifyIcon& operator=(const NotifyIcon&) = delete;

  bool added() const { return added_; }

 private:
  HWND owner_;
  UINT id_;
  bool added_ = false;
};

}  // namespace sprelo
