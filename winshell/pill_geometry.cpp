#include "winshell/pill_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sprelo {

std::int32_t truncate_to_pixels(float value) {
  if (std::isnan(value)) return 0;
  // 2^31 is exact in single precision; everything below it converts.
  constexpr float LIMIT = 2147483648.0f;
  if (value >= LIMIT) return std::numeric_limits<std::int32_t>::max();
  if (value < -LIMIT) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t height_fraction(float fraction, std::int32_t height) {
  return truncate_to_pixels(fraction * static_cast<float>(height));
}

std::int32_t whole_pixels_up(float length) { return truncate_to_pixels(std::ceil(length)); }

std::int32_t placement_bottom(const ScreenMetrics& screen) {
  if (screen.work_area_bottom && *screen.work_area_bottom > 0) return *screen.work_area_bottom;
  return screen.height;
}

PixelRect pill_rect(const ScreenMetrics& screen, std::uint32_t dpi, std::int32_t width, std::int32_t height) {
  const auto scale = static_cast<std::int32_t>(dpi);
  const std::int32_t gap = scale * PILL_GAP_ABOVE_WORK_AREA / static_cast<std::int32_t>(BASE_DPI);
  return {.x = (screen.width - width) / 2,
          .y = placement_bottom(screen) - gap - height,
          .width = width,
          .height = height};
}

PixelRect created_overlay_rect(const ScreenMetrics& screen) {
  return pill_rect(screen, BASE_DPI, PILL_BASE_WIDTH, PILL_BASE_HEIGHT);
}

PixelRect dpi_overlay_rect(const ScreenMetrics& screen, std::uint32_t dpi) {
  const auto scale = static_cast<std::int32_t>(dpi);
  const auto base = static_cast<std::int32_t>(BASE_DPI);
  return pill_rect(screen, dpi, scale * PILL_BASE_WIDTH / base, scale * PILL_BASE_HEIGHT / base);
}

std::int32_t listening_height(std::uint32_t dpi, std::int32_t scale_percent) {
  const std::int32_t full = static_cast<std::int32_t>(dpi) * PILL_BASE_HEIGHT / static_cast<std::int32_t>(BASE_DPI);
  return full * scale_percent / 100;
}

PixelRect listening_rect(const ScreenMetrics& screen, std::uint32_t dpi, std::int32_t scale_percent,
                         std::int32_t detail_width) {
  const std::int32_t height = listening_height(dpi, scale_percent);
  return pill_rect(screen, dpi, height * PILL_BASE_WIDTH / PILL_BASE_HEIGHT + detail_width, height);
}

PixelRect notice_rect(const ScreenMetrics& screen, std::uint32_t dpi, std::int32_t text_width) {
  const std::int32_t height = listening_height(dpi, 100);
  const std::int64_t wanted =
      static_cast<std::int64_t>(text_width) + 2 * static_cast<std::int64_t>(height_fraction(NOTICE_MARGIN, height));
  const auto width = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      wanted, height * PILL_BASE_WIDTH / PILL_BASE_HEIGHT, std::numeric_limits<std::int32_t>::max()));
  return pill_rect(screen, dpi, width, height);
}

}  // namespace sprelo
