#pragma once
// Reading drawn pixels in tests: one pixel's bytes, a canvas's alpha as lines
// of text that a test can hold as a small literal picture, and readable
// failure messages for rectangles and capsules.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "winshell/canvas.h"
#include "winshell/surface.h"

namespace sprelo {

inline void PrintTo(const PixelRect& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}
inline void PrintTo(const PixelSize& s, std::ostream* out) { *out << s.width << " x " << s.height; }
inline void PrintTo(const Capsule& c, std::ostream* out) {
  *out << "(" << c.x << ", " << c.y << ", " << c.width << " x " << c.height << ")";
}

// The four bytes of the pixel at (x, y) of a buffer width pixels wide, in
// their stored order.
inline std::vector<std::uint8_t> pixel_at(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t x,
                                          std::int32_t y) {
  const auto start = pixels.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 4;
  return {start, start + 4};
}

// One line per row, one character per pixel: "." for alpha 0, "#" for 255,
// otherwise the hexadecimal digit of alpha / 16. The alpha byte is the
// fourth of each pixel.
inline std::vector<std::string> alpha_map(std::span<const std::uint8_t> pixels, std::int32_t width,
                                          std::int32_t height) {
  constexpr char DIGITS[] = "0123456789abcdef";
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < height; ++y) {
    std::string row;
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t alpha = pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
      row.push_back(alpha == 0 ? '.' : alpha == 255 ? '#' : DIGITS[alpha / 16]);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace sprelo
