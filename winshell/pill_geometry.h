#pragma once
// Where the pill sits and how large it is: a capsule of 76 x 24 pixels at
// 96 DPI, scaled by the window's DPI and the user's pill size, centred on the
// primary screen just above the bottom of its work area. Every division
// truncates toward zero, so a rectangle wider than the screen still centres
// with both ends off the screen.

#include <cstdint>

#include "winshell/surface.h"

namespace sprelo {

inline constexpr std::int32_t PILL_BASE_WIDTH = 76;
inline constexpr std::int32_t PILL_BASE_HEIGHT = 24;
inline constexpr std::int32_t PILL_GAP_ABOVE_WORK_AREA = 6;
inline constexpr std::uint32_t BASE_DPI = 96;
inline constexpr std::int32_t PILL_SCALE_MIN = 50;
inline constexpr std::int32_t PILL_SCALE_MAX = 150;
// The margin on each side of a notice's text, as a fraction of the height.
inline constexpr float NOTICE_MARGIN = 0.75f;

// A fraction of a height in whole pixels: fraction x height in single
// precision, truncated toward zero; not-a-number gives 0 and values beyond
// the 32-bit range the nearest 32-bit integer.
std::int32_t height_fraction(float fraction, std::int32_t height);

// A float length in whole pixels, taken up to the next whole pixel, with the
// same limits.
std::int32_t whole_pixels_up(float length);

// The saturating truncation both of the above end in.
std::int32_t truncate_to_pixels(float value);

// The edge the pill stands on: the work area's bottom when the system gave
// one above 0, else the screen's height.
std::int32_t placement_bottom(const ScreenMetrics& screen);

// A window of width x height centred on the screen, its bottom edge the DPI's
// share of the 6-pixel gap above the placement bottom.
PixelRect pill_rect(const ScreenMetrics& screen, std::uint32_t dpi, std::int32_t width, std::int32_t height);

// The rectangle the pill window is created at, before its DPI is known.
PixelRect created_overlay_rect(const ScreenMetrics& screen);

// The rectangle a new window of a DPI above 96 is moved to at once.
PixelRect dpi_overlay_rect(const ScreenMetrics& screen, std::uint32_t dpi);

// The pill's height while listening: the DPI's share of 24 at the scale.
std::int32_t listening_height(std::uint32_t dpi, std::int32_t scale_percent);

// The listening pill: the listening height, its width in proportion plus the
// width the detail text adds.
PixelRect listening_rect(const ScreenMetrics& screen, std::uint32_t dpi, std::int32_t scale_percent,
                         std::int32_t detail_width);

// A notice: the DPI's share of 24 high whatever the scale, as wide as the
// text plus its margins and never narrower than the 100 % pill.
PixelRect notice_rect(const ScreenMetrics& screen, std::uint32_t dpi, std::int32_t text_width);

}  // namespace sprelo
