#pragma once
// The drawing layer the pill and the tray icon share: an off-screen surface of
// premultiplied ARGB pixels, capsules (rectangles with semicircular ends)
// filled in a solid colour, and text measured and drawn in the program's one
// font face at a pixel height. On Windows GDI+ draws, started on first use
// and kept up for the life of the process; the stand-in is a plain pixel
// buffer that fills the same capsules and only measures text.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace sprelo {

// A colour as 0xAARRGGBB, alpha not premultiplied.
using Argb = std::uint32_t;

// The bounding rectangle of a capsule, in whole pixels. A lying one
// (width >= height) has semicircular ends left and right, an upright one at
// top and bottom; a square one is a circle. A side of 0 or less is no shape.
struct Capsule {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const Capsule&) const = default;
};

// A text's bounding box.
struct TextSize {
  float width = 0;
  float height = 0;

  bool operator==(const TextSize&) const = default;
};

// The face "Segoe UI" at weight 600 at one pixel height, made by a drawing
// layer for its own canvases. A layer makes each height once and keeps it as
// long as the layer lives (the system's layer: until the process ends), so a
// pointer to one stays good.
class Font {
 public:
  explicit Font(std::int32_t pixel_height) : pixel_height_(pixel_height) {}
  virtual ~Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  std::int32_t pixel_height() const { return pixel_height_; }

 private:
  std::int32_t pixel_height_;
};

// One off-screen drawing surface, used by one thread at a time. Every frame of
// the pill and every tray image draws on a canvas of its own.
class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual std::int32_t width() const = 0;
  virtual std::int32_t height() const = 0;

  // Fills the capsules as one figure set, anti-aliased: a point is painted
  // where an odd number of them cover it, so a capsule lying wholly inside
  // another cuts a hole in it.
  virtual void fill_capsules(std::span<const Capsule> capsules, Argb colour) = 0;

  // The bounding box of the UTF-8 text in the font; an empty text gives (0, 0).
  virtual TextSize measure_text(std::string_view text, const Font& font) = 0;

  // Draws the UTF-8 text starting at (x, y), neither wrapped nor clipped; an
  // empty text draws nothing.
  virtual void draw_text(std::string_view text, const Font& font, Argb colour, float x, float y) = 0;

  // The drawn pixels: width x height x 4 bytes, rows top-down, each pixel the
  // bytes blue, green, red and alpha, premultiplied. The canvas starts
  // transparent (all zero).
  virtual std::span<const std::uint8_t> pixels() const = 0;
};

inline void fill_capsule(Canvas& canvas, const Capsule& capsule, Argb colour) {
  canvas.fill_capsules(std::span(&capsule, 1), colour);
}

// What makes canvases and fonts: one per process on each system, used from
// any thread (the pill draws on the runtime thread, the tray icon on the main
// thread). A layer's fonts serve only its own canvases.
class DrawingLayer {
 public:
  virtual ~DrawingLayer() = default;

  // A transparent canvas, or nothing when a side is 0 or less or the layer
  // can't make one.
  virtual std::unique_ptr<Canvas> create_canvas(std::int32_t width, std::int32_t height) = 0;

  // The font of the pixel height, made on first use and kept; nothing when it
  // can't be made (a later call tries again).
  virtual const Font* pill_font(std::int32_t pixel_height) = 0;

  // measure_text on a 1 x 1 canvas kept for measuring outside a frame; (0, 0)
  // when that canvas can't be made.
  virtual TextSize measure_text_offscreen(std::string_view text, const Font& font) = 0;
};

// The system's drawing layer: GDI+ on Windows, the stand-in pixel layer elsewhere.
DrawingLayer& system_drawing_layer();

}  // namespace sprelo
