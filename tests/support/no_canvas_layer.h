#pragma once
// A drawing layer that cannot make a canvas, as when GDI+ did not start:
// nothing it is asked to draw is drawn.

#include <cstdint>
#include <memory>
#include <string_view>

#include "winshell/canvas.h"

namespace sprelo::testing {

class NoCanvasLayer final : public DrawingLayer {
 public:
  std::unique_ptr<Canvas> create_canvas(std::int32_t, std::int32_t) override { return nullptr; }
  const Font* pill_font(std::int32_t) override { return nullptr; }
  TextSize measure_text_offscreen(std::string_view, const Font&) override { return {}; }
};

}  // namespace sprelo::testing
