#include "winshell/tray_icon.h"

#include <algorithm>
#include <cmath>

namespace sprelo {
namespace {

// The nearest whole pixel, halves away from zero.
std::int32_t nearest(float v) { return static_cast<std::int32_t>(std::roundf(v)); }

}  // namespace

Argb tray_glyph_colour(bool light_taskbar) {
  return light_taskbar ? TRAY_GLYPH_ON_LIGHT_TASKBAR : TRAY_GLYPH_ON_DARK_TASKBAR;
}

std::uint32_t tray_icon_size_for(std::int32_t small_icon_width) {
  return std::clamp(static_cast<std::uint32_t>(small_icon_width), TRAY_ICON_MIN, TRAY_ICON_MAX);
}

std::array<Capsule, 5> tray_icon_figures(std::uint32_t n) {
  // The shape is 85 units wide between 8-pixel margins and 35 units high, centred.
  const float side = static_cast<float>(TRAY_SUPERSAMPLING * n);
  const float d = (side - 16) / 85;
  const float f = (side - 35 * d) * 0.5f;
  const auto bar = [&](float left, float top, float height) {
    return Capsule{.x = nearest(left * d + 8), .y = nearest(f + top * d), .width = nearest(6.5f * d),
                   .height = nearest(height * d)};
  };
  return {Capsule{.x = 8, .y = nearest(f), .width = nearest(85 * d), .height = nearest(35 * d)},
          bar(17.5f, 12.5f, 10), bar(31.5f, 3.75f, 27.5f), bar(45.5f, 8.75f, 17.5f), bar(59.5f, 11.25f, 12.5f)};
}

std::vector<std::uint8_t> reduce_blocks(std::span<const std::uint8_t> drawing, std::uint32_t n) {
  constexpr std::uint32_t BLOCK = TRAY_SUPERSAMPLING;
  constexpr std::uint32_t AREA = BLOCK * BLOCK;
  const std::size_t stride = static_cast<std::size_t>(n) * BLOCK * 4;
  std::vector<std::uint8_t> icon(static_cast<std::size_t>(n) * n * 4);
  for (std::uint32_t row = 0; row < n; ++row) {
    for (std::uint32_t column = 0; column < n; ++column) {
      std::uint32_t sums[4] = {};  // blue, green, red, alpha
      for (std::uint32_t y = 0; y < BLOCK; ++y) {
        const std::size_t line = static_cast<std::size_t>(row) * BLOCK + y;
        const std::uint8_t* source = &drawing[line * stride + column * BLOCK * 4];
        for (std::uint32_t x = 0; x < BLOCK * 4; x += 4) {
          for (std::uint32_t c = 0; c < 4; ++c) sums[c] += source[x + c];
        }
      }
      std::uint8_t* out = &icon[(static_cast<std::size_t>(row) * n + column) * 4];
      if (sums[3] < AREA) continue;
      const std::uint32_t alpha = sums[3] / AREA;
      // Undo the premultiplication so half-covered edges keep the glyph's own colour.
      const auto straight = [&](std::uint32_t sum) {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(((sum / AREA) * 255 + alpha / 2) / alpha, 255));
      };
      out[0] = straight(sums[2]);
      out[1] = straight(sums[1]);
      out[2] = straight(sums[0]);
      out[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return icon;
}

std::optional<std::vector<std::uint8_t>> render_tray_icon(DrawingLayer& layer, std::uint32_t n, Argb colour) {
  if (n == 0) return std::nullopt;
  const auto side = static_cast<std::int32_t>(TRAY_SUPERSAMPLING * n);
  auto canvas = layer.create_canvas(side, side);
  if (!canvas) return std::nullopt;
  const auto figures = tray_icon_figures(n);
  canvas->fill_capsules(figures, colour);
  return reduce_blocks(canvas->pixels(), n);
}

}  // namespace sprelo
