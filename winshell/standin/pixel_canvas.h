#pragma once
// The stand-in drawing layer: a canvas is a plain buffer of premultiplied
// pixels and capsules are filled into it with 8 x 8 samples per edge pixel,
// so shapes, holes and reductions are tested on real pixels on every system.
// There is no font engine: text is measured by a fixed rule and never drawn.

#include <memory>
#include <mutex>
#include <vector>

#include "winshell/canvas.h"

namespace sprelo {

// Every character of a text is this fraction of the font's pixel height wide,
// and a line is the pixel height tall.
inline constexpr float STANDIN_CHARACTER_WIDTH = 0.5f;

class PixelDrawingLayer final : public DrawingLayer {
 public:
  std::unique_ptr<Canvas> create_canvas(std::int32_t width, std::int32_t height) override;
  const Font* pill_font(std::int32_t pixel_height) override;
  TextSize measure_text_offscreen(std::string_view text, const Font& font) override;

 private:
  std::mutex font_lock_;
  std::vector<std::unique_ptr<Font>> fonts_;
};

}  // namespace sprelo
