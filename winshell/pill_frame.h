#pragma once
// How one frame of the pill looks: a dark capsule with, while listening, four
// level bars, the language badge and the detail text in an indigo accent
// (amber while the dictation goes to an external endpoint), or, in place of
// all that, a one-line notice. The same in every colour theme. Every size is
// a fraction of the frame's height H in single precision, truncated to whole
// pixels.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/settings.h"
#include "winshell/canvas.h"

namespace sprelo {

inline constexpr Argb PILL_BODY_COLOUR = 0xFF17181F;
inline constexpr Argb PILL_ACCENT = 0xFF6461E0;           // indigo
inline constexpr Argb PILL_ACCENT_EXTERNAL = 0xFFE09B18;  // amber
inline constexpr Argb PILL_FAINT_ACCENT = 0xB06461E0;
inline constexpr Argb PILL_FAINT_ACCENT_EXTERNAL = 0xB0E09B18;
// Applied to the whole window on top of each pixel's own alpha.
inline constexpr std::uint8_t PILL_OPACITY = 235;

inline constexpr float LABEL_FONT = 0.46f;  // badge and notice
inline constexpr float DETAIL_FONT = 0.36f;
inline constexpr std::int32_t SMALLEST_LABEL_FONT = 9;
inline constexpr float BADGE_LEFT_INSET = 0.3f;
inline constexpr float DETAIL_RIGHT_INSET = 0.28f;
inline constexpr float DETAIL_EXTRA_WIDTH = 0.45f;
inline constexpr float BAR_WIDTH = 0.175f;
inline constexpr float BAR_GAP = 0.215f;

// Each bar's height at level 0 (rest) and level 1 (full).
struct BarSpan {
  float rest;
  float full;
};
inline constexpr std::array<BarSpan, 4> BAR_SPANS{{{0.18f, 0.42f}, {0.30f, 0.86f}, {0.24f, 0.62f}, {0.20f, 0.50f}}};

// The badge: up to four printable ASCII characters (0x21 to 0x7E),
// upper-case, packed first character in the low byte; 0 is no badge.
std::uint32_t pack_badge(std::string_view text);
std::string badge_text(std::uint32_t badge);

// Whether a pill of height H is tall enough for its badge and detail; a
// shorter one in language or both mode shows the bars instead.
bool labels_fit(std::int32_t height);

// What a frame shows.
struct PillLook {
  PillShows shows = PillShows::Both;
  bool external = false;
  std::uint32_t badge = 0;
  float level = 0;
  std::string detail = {};
  std::string message = {};  // not empty: the notice look
};

// A text placed on the frame.
struct PillText {
  std::string text = {};
  const Font* font = nullptr;
  Argb colour = 0;
  float x = 0;
  float y = 0;
};

// One frame laid out, drawn in this order: the body, then the notice or the
// detail, the badge and the bars (in the accent).
struct PillFrame {
  Capsule body;
  std::optional<PillText> notice;
  std::optional<PillText> detail;
  std::optional<PillText> badge;
  std::vector<Capsule> bars;
  Argb accent = PILL_ACCENT;
};

// The frame of the look on the canvas, whose size is the window's, with the
// layer's fonts; texts are measured on the canvas. A text whose font can't be
// made is left out.
PillFrame lay_out_pill(const PillLook& look, Canvas& canvas, DrawingLayer& layer);

void draw_pill(Canvas& canvas, const PillFrame& frame);

// A new canvas of width x height with the look drawn on it; nothing when the
// canvas can't be made.
std::unique_ptr<Canvas> render_overlay(DrawingLayer& layer, const PillLook& look, std::int32_t width,
                                       std::int32_t height);

}  // namespace sprelo
