#pragma once
// The pill window of the Linux build: a screen and DPI the test sets, and a
// record of what was done to the window (where it is, whether it is shown,
// the last frame presented), so the pill's behaviour is tested without a
// desktop.

#include <cstdint>
#include <functional>
#include <vector>

#include "winshell/surface.h"

namespace sprelo {

class StandinSurface final : public Surface {
 public:
  StandinSurface(ScreenMetrics screen, std::uint32_t dpi);

  ScreenMetrics primary_screen() override { return screen_; }
  std::uint32_t dpi() override { return dpi_; }
  void move_to(const PixelRect& rect) override;
  void place_topmost(const PixelRect& rect) override;
  void show() override { visible_ = true; }
  void hide() override { visible_ = false; }
  PixelSize client_size() override { return {.width = rect_.width, .height = rect_.height}; }
  void present(const Canvas& canvas, std::uint8_t opacity) override;
  void listen_for_colour_theme_change(std::function<void()> listener) override { listener_ = std::move(listener); }

  // What the window procedure does with a setting-change notice's text.
  void report_setting_change(const char16_t* text);
  // The screen changes between two shows, as when the taskbar moves.
  void set_screen(const ScreenMetrics& screen) { screen_ = screen; }

  const PixelRect& rect() const { return rect_; }
  bool visible() const { return visible_; }
  bool topmost() const { return topmost_; }
  int presents() const { return presents_; }
  // The last frame presented: its size, pixels and opacity.
  const PixelSize& frame_size() const { return frame_size_; }
  const std::vector<std::uint8_t>& frame() const { return frame_; }
  std::uint8_t opacity() const { return opacity_; }

 private:
  ScreenMetrics screen_;
  std::uint32_t dpi_;
  PixelRect rect_;
  bool visible_ = false;
  bool topmost_ = false;
  int presents_ = 0;
  PixelSize frame_size_;
  std::vector<std::uint8_t> frame_;
  std::uint8_t opacity_ = 0;
  std::function<void()> listener_;
};

}  // namespace sprelo
