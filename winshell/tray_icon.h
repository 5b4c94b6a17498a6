#pragma once
// The program's icon in the notification area, drawn by the program at the
// system's small-icon size: a lying capsule, the pill's shape, with its four
// level bars cut out as holes, in one solid colour (dark on a light taskbar,
// light on a dark one). It is drawn eight times larger and reduced by
// averaging 8 x 8 blocks, so it has the same shape at every size.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "winshell/canvas.h"

namespace sprelo {

inline constexpr Argb TRAY_GLYPH_ON_LIGHT_TASKBAR = 0xFF17181F;  // the pill's body colour
inline constexpr Argb TRAY_GLYPH_ON_DARK_TASKBAR = 0xFFF5F5F8;
inline constexpr std::uint32_t TRAY_ICON_MIN = 16;
inline constexpr std::uint32_t TRAY_ICON_MAX = 64;
// The side of the drawing in pixels per side of the icon.
inline constexpr std::uint32_t TRAY_SUPERSAMPLING = 8;

Argb tray_glyph_colour(bool light_taskbar);

// The icon side for the system's small-icon width, held within 16..64 as an
// unsigned value: 0 gives 16 and a negative width 64.
std::uint32_t tray_icon_size_for(std::int32_t small_icon_width);

// The system's small-icon width held within 16..64.
std::uint32_t tray_icon_size();

// The five figures drawn for an icon of side n, on the 8 x n drawing: the
// capsule first, then the four bars left to right.
std::array<Capsule, 5> tray_icon_figures(std::uint32_t n);

// Averages each 8 x 8 block of the drawing (8n x 8n premultiplied blue,
// green, red, alpha) into one pixel of the n x n result, as red, green, blue
// and straight alpha. A block with less than one full pixel's alpha in all is
// transparent black.
std::vector<std::uint8_t> reduce_blocks(std::span<const std::uint8_t> drawing, std::uint32_t n);

// The icon image: n x n x 4 bytes, rows top-down, each pixel red, green, blue
// and straight alpha; nothing when n is 0 or the layer can't make a canvas.
std::optional<std::vector<std::uint8_t>> render_tray_icon(DrawingLayer& layer, std::uint32_t n, Argb colour);

}  // namespace sprelo
