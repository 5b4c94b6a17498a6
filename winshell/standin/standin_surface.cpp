#include "winshell/standin/standin_surface.h"

#include "winshell/pill_geometry.h"

namespace sprelo {

StandinSurface::StandinSurface(ScreenMetrics screen, std::uint32_t dpi)
    : screen_(screen), dpi_(dpi), rect_(created_overlay_rect(screen_)) {}

void StandinSurface::move_to(const PixelRect& rect) { rect_ = rect; }

void StandinSurface::place_topmost(const PixelRect& rect) {
  rect_ = rect;
  topmost_ = true;
}

void StandinSurface::present(const Canvas& canvas, std::uint8_t opacity) {
  // A layered window takes the size of what is put on it.
  rect_.width = canvas.width();
  rect_.height = canvas.height();
  frame_size_ = {.width = canvas.width(), .height = canvas.height()};
  const auto pixels = canvas.pixels();
  frame_.assign(pixels.begin(), pixels.end());
  opacity_ = opacity;
  ++presents_;
}

void StandinSurface::report_setting_change(const char16_t* text) {
  if (names_colour_theme_change(text) && listener_) listener_();
}

}  // namespace sprelo
