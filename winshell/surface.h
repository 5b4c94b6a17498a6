#pragma once
// The window the pill is drawn on: a borderless, always-on-top, per-pixel
// transparent window that never takes the focus and never receives keyboard
// input. It reports the primary screen it sits on and a change of the
// system's colour theme. On Windows a layered tool window; elsewhere a
// stand-in that remembers what was done to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "winshell/canvas.h"

namespace sprelo {

// The primary screen, read afresh at every call.
struct ScreenMetrics {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::optional<std::int32_t> work_area_bottom;  // none when the system could not tell

  bool operator==(const ScreenMetrics&) const = default;
};

// A window rectangle in screen pixels.
struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const PixelSize&) const = default;
};

// One pill window, used only by the thread that opened it.
class Surface {
 public:
  virtual ~Surface() = default;

  virtual ScreenMetrics primary_screen() = 0;
  // The window's dots per inch; 0 when the system does not tell.
  virtual std::uint32_t dpi() = 0;
  // Moves and sizes the window without changing its place in the z-order.
  virtual void move_to(const PixelRect& rect) = 0;
  // Moves and sizes the window and puts it on top of every other window.
  virtual void place_topmost(const PixelRect& rect) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual PixelSize client_size() = 0;
  // Puts the canvas's pixels on the window, which takes the canvas's size,
  // with their own alpha and a constant opacity over the whole window.
  virtual void present(const Canvas& canvas, std::uint8_t opacity) = 0;
  // Called on the window's thread after the system reports a change of its
  // colour theme; replaces an earlier listener.
  virtual void listen_for_colour_theme_change(std::function<void()> listener) = 0;
};

// A new hidden pill window of 76 x 24 pixels just above the bottom of the
// primary screen's work area, centred; nothing when it can't be created.
std::unique_ptr<Surface> open_overlay_surface();

// Whether a setting-change notice's text names the colour theme: the text up
// to its terminating zero is "ImmersiveColorSet" exactly. Only the first 64
// units are read; a longer text never matches, nor does no text.
bool names_colour_theme_change(const char16_t* text);

}  // namespace sprelo
