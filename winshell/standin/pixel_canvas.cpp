#include "winshell/standin/pixel_canvas.h"

#include <algorithm>
#include <cmath>

namespace sprelo {
namespace {

// A capsule as the segment between its end circles' centres and their
// radius, with what every distance to it needs worked out once.
struct Stadium {
  float ax, ay, dx, dy, inverse_length2, radius, radius2;
};

Stadium stadium_of(const Capsule& capsule) {
  const auto x = static_cast<float>(capsule.x);
  const auto y = static_cast<float>(capsule.y);
  const auto width = static_cast<float>(capsule.width);
  const auto height = static_cast<float>(capsule.height);
  const bool lying = capsule.width >= capsule.height;
  const float r = (lying ? height : width) / 2;
  const float dx = lying ? width - 2 * r : 0;
  const float dy = lying ? 0 : height - 2 * r;
  const float length2 = dx * dx + dy * dy;
  return {.ax = x + r, .ay = y + r, .dx = dx, .dy = dy, .inverse_length2 = length2 > 0 ? 1 / length2 : 0,
          .radius = r, .radius2 = r * r};
}

// The squared distance from the point to the capsule's segment.
float segment_distance2(const Stadium& s, float px, float py) {
  const float t = std::clamp(((px - s.ax) * s.dx + (py - s.ay) * s.dy) * s.inverse_length2, 0.0f, 1.0f);
  const float ex = px - (s.ax + t * s.dx);
  const float ey = py - (s.ay + t * s.dy);
  return ex * ex + ey * ey;
}

// Negative inside the capsule, positive outside: the distance to its edge.
float signed_distance(const Stadium& s, float px, float py) {
  return std::sqrt(segment_distance2(s, px, py)) - s.radius;
}

// Whether the point lies inside the capsule.
bool covers(const Stadium& s, float px, float py) { return segment_distance2(s, px, py) < s.radius2; }

constexpr int SAMPLES_PER_SIDE = 8;
constexpr int SAMPLES = SAMPLES_PER_SIDE * SAMPLES_PER_SIDE;
// Half a pixel's diagonal, a little more: a pixel whose centre lies this far
// from every edge is wholly inside or outside each figure.
constexpr float HALF_DIAGONAL = 0.7072f;

// How many of the pixel's samples lie where an odd number of figures cover
// them. Only figures whose edge crosses the pixel are sampled; the others
// cover all of it or none. `crossing` is scratch space.
int covered_samples(std::span<const Stadium> figures, std::int32_t column, std::int32_t row,
                    std::vector<const Stadium*>& crossing) {
  const float cx = static_cast<float>(column) + 0.5f;
  const float cy = static_cast<float>(row) + 0.5f;
  int inside = 0;
  crossing.clear();
  for (const Stadium& figure : figures) {
    const float d = signed_distance(figure, cx, cy);
    if (d >= HALF_DIAGONAL) continue;
    if (d <= -HALF_DIAGONAL) {
      ++inside;
    } else {
      crossing.push_back(&figure);
    }
  }
  if (crossing.empty()) return inside % 2 == 1 ? SAMPLES : 0;
  int covered = 0;
  for (int sy = 0; sy < SAMPLES_PER_SIDE; ++sy) {
    const float py = static_cast<float>(row) + (static_cast<float>(sy) + 0.5f) / SAMPLES_PER_SIDE;
    for (int sx = 0; sx < SAMPLES_PER_SIDE; ++sx) {
      const float px = static_cast<float>(column) + (static_cast<float>(sx) + 0.5f) / SAMPLES_PER_SIDE;
      int covering = inside;
      for (const Stadium* figure : crossing) covering += covers(*figure, px, py) ? 1 : 0;
      covered += covering % 2;
    }
  }
  return covered;
}

// The fixed rule in place of a font engine.
TextSize text_size(std::string_view text, const Font& font) {
  if (text.empty()) return {};
  // Characters, not bytes: count every byte that does not continue a UTF-8 sequence.
  const auto characters =
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  const auto height = static_cast<float>(font.pixel_height());
  return {.width = static_cast<float>(characters) * STANDIN_CHARACTER_WIDTH * height, .height = height};
}

// One premultiplied channel of the colour at the alpha.
std::uint8_t premultiplied(std::uint32_t channel, std::uint32_t alpha) {
  return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

class PixelCanvas final : public Canvas {
 public:
  PixelCanvas(std::int32_t width, std::int32_t height)
      : width_(width),
        height_(height),
        pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {}

  std::int32_t width() const override { return width_; }
  std::int32_t height() const override { return height_; }

  void fill_capsules(std::span<const Capsule> capsules, Argb colour) override {
    std::vector<Stadium> figures;
    float left = static_cast<float>(width_), top = static_cast<float>(height_), right = 0, bottom = 0;
    for (const Capsule& capsule : capsules) {
      if (capsule.width <= 0 || capsule.height <= 0) continue;
      figures.push_back(stadium_of(capsule));
      left = std::min(left, static_cast<float>(capsule.x));
      top = std::min(top, static_cast<float>(capsule.y));
      right = std::max(right, static_cast<float>(capsule.x) + static_cast<float>(capsule.width));
      bottom = std::max(bottom, static_cast<float>(capsule.y) + static_cast<float>(capsule.height));
    }
    if (figures.empty()) return;
    std::vector<const Stadium*> crossing;
    crossing.reserve(figures.size());
    const auto clip = [](float v, std::int32_t limit) {
      return static_cast<std::int32_t>(std::clamp(v, 0.0f, static_cast<float>(limit)));
    };
    const std::int32_t x_end = clip(std::ceil(right), width_);
    const std::int32_t y_end = clip(std::ceil(bottom), height_);
    for (std::int32_t row = clip(std::floor(top), height_); row < y_end; ++row) {
      for (std::int32_t column = clip(std::floor(left), width_); column < x_end; ++column) {
        blend(column, row, colour, covered_samples(figures, column, row, crossing));
      }
    }
  }

  TextSize measure_text(std::string_view text, const Font& font) override { return text_size(text, font); }

  void draw_text(std::string_view, const Font&, Argb, float, float) override {}

  std::span<const std::uint8_t> pixels() const override { return pixels_; }

 private:
  // Paints the colour over the pixel (source over destination) at the share
  // of its samples that are covered.
  void blend(std::int32_t column, std::int32_t row, Argb colour, int covered) {
    const std::uint32_t alpha = ((colour >> 24) * static_cast<std::uint32_t>(covered) + SAMPLES / 2) / SAMPLES;
    if (alpha == 0) return;
    std::uint8_t* pixel = &pixels_[(static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + column) * 4];
    const std::uint8_t source[4] = {premultiplied(colour & 0xFF, alpha), premultiplied((colour >> 8) & 0xFF, alpha),
                                    premultiplied((colour >> 16) & 0xFF, alpha), static_cast<std::uint8_t>(alpha)};
    for (int c = 0; c < 4; ++c) {
      pixel[c] = static_cast<std::uint8_t>(source[c] + (pixel[c] * (255 - alpha) + 127) / 255);
    }
  }

  std::int32_t width_;
  std::int32_t height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace

std::unique_ptr<Canvas> PixelDrawingLayer::create_canvas(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  return std::make_unique<PixelCanvas>(width, height);
}

const Font* PixelDrawingLayer::pill_font(std::int32_t pixel_height) {
  if (pixel_height <= 0) return nullptr;
  const std::scoped_lock lock(font_lock_);
  for (const auto& font : fonts_) {
    if (font->pixel_height() == pixel_height) return font.get();
  }
  return fonts_.emplace_back(std::make_unique<Font>(pixel_height)).get();
}

TextSize PixelDrawingLayer::measure_text_offscreen(std::string_view text, const Font& font) {
  // Measuring needs no pixels here, so no canvas is kept for it.
  return text_size(text, font);
}

}  // namespace sprelo
