#include "winshell/pill_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "winshell/pill_geometry.h"

namespace sprelo {
namespace {

std::int32_t clamp_to_int32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

// The accent while listening or showing a notice, and its faint form for the detail.
Argb accent_of(const PillLook& look) { return look.external ? PILL_ACCENT_EXTERNAL : PILL_ACCENT; }
Argb faint_accent_of(const PillLook& look) { return look.external ? PILL_FAINT_ACCENT_EXTERNAL : PILL_FAINT_ACCENT; }

// The text centred on the frame's middle line, starting at x.
PillText placed_text(std::string text, const Font* font, Argb colour, float x, float text_height, std::int32_t height) {
  return {.text = std::move(text),
          .font = font,
          .colour = colour,
          .x = x,
          .y = (static_cast<float>(height) - text_height) / 2};
}

void lay_out_notice(const PillLook& look, Canvas& canvas, DrawingLayer& layer, PillFrame& frame) {
  const std::int32_t height = canvas.height();
  const Font* font = layer.pill_font(height_fraction(LABEL_FONT, height));
  if (font == nullptr) return;
  const TextSize size = canvas.measure_text(look.message, *font);
  const float x = std::max(0.0f, (static_cast<float>(canvas.width()) - size.width) / 2);
  frame.notice = placed_text(look.message, font, frame.accent, x, size.height, height);
}

void lay_out_listening(const PillLook& look, Canvas& canvas, DrawingLayer& layer, PillFrame& frame) {
  const std::int32_t width = canvas.width();
  const std::int32_t height = canvas.height();
  const float h = static_cast<float>(height);
  PillShows shows = look.shows;
  const bool labelled = shows == PillShows::Language || shows == PillShows::Both;
  if (labelled && !labels_fit(height)) shows = PillShows::Wave;
  const bool labels = shows == PillShows::Language || shows == PillShows::Both;

  std::int32_t right = width;
  if (labels && !look.detail.empty()) {
    if (const Font* font = layer.pill_font(height_fraction(DETAIL_FONT, height))) {
      const TextSize size = canvas.measure_text(look.detail, *font);
      const float x = static_cast<float>(width) - DETAIL_RIGHT_INSET * h - size.width;
      frame.detail = placed_text(look.detail, font, faint_accent_of(look), x, size.height, height);
      right = truncate_to_pixels(x);
    }
  }

  std::int32_t left = 0;
  if (labels && look.badge != 0) {
    if (const Font* font = layer.pill_font(height_fraction(LABEL_FONT, height))) {
      std::string text = badge_text(look.badge);
      const TextSize size = canvas.measure_text(text, *font);
      const float inset = BADGE_LEFT_INSET * h;
      // Centred in the room left of the detail, but never nearer the left edge than the inset.
      const float x =
          shows == PillShows::Both ? inset : std::max((static_cast<float>(right) - size.width) / 2, inset);
      frame.badge = placed_text(std::move(text), font, frame.accent, x, size.height, height);
      left = truncate_to_pixels(x + size.width);
    }
  }

  if (shows == PillShows::Wave || shows == PillShows::Both) {
    const float s = std::sqrt(std::clamp(look.level, 0.0f, 1.0f));
    const std::int64_t bar = height_fraction(BAR_WIDTH, height);
    const std::int64_t gap = height_fraction(BAR_GAP, height);
    // The four bars centred between the badge and the detail.
    const std::int64_t x0 = left + (static_cast<std::int64_t>(right) - left - 4 * bar - 3 * gap) / 2;
    for (std::size_t i = 0; i < BAR_SPANS.size(); ++i) {
      const BarSpan span = BAR_SPANS[i];
      const std::int32_t bar_height = truncate_to_pixels(h * (span.rest + (span.full - span.rest) * s));
      frame.bars.push_back({.x = clamp_to_int32(x0 + static_cast<std::int64_t>(i) * (bar + gap)),
                            .y = (height - bar_height) / 2,
                            .width = static_cast<std::int32_t>(bar),
                            .height = bar_height});
    }
  }
}

void draw_label(Canvas& canvas, const std::optional<PillText>& text) {
  if (text) canvas.draw_text(text->text, *text->font, text->colour, text->x, text->y);
}

}  // namespace

std::uint32_t pack_badge(std::string_view text) {
  std::uint32_t badge = 0;
  int kept = 0;
  for (const char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E) continue;
    if (byte >= 'a' && byte <= 'z') byte = static_cast<unsigned char>(byte - 'a' + 'A');
    badge |= static_cast<std::uint32_t>(byte) << (8 * kept);
    if (++kept == 4) break;
  }
  return badge;
}

std::string badge_text(std::uint32_t badge) {
  std::string text;
  for (; badge != 0 && (badge & 0xFF) != 0; badge >>= 8) text.push_back(static_cast<char>(badge & 0xFF));
  return text;
}

bool labels_fit(std::int32_t height) { return height_fraction(LABEL_FONT, height) >= SMALLEST_LABEL_FONT; }

PillFrame lay_out_pill(const PillLook& look, Canvas& canvas, DrawingLayer& layer) {
  PillFrame frame;
  frame.body = {.x = 0, .y = 0, .width = canvas.width(), .height = canvas.height()};
  frame.accent = accent_of(look);
  if (!look.message.empty()) {
    lay_out_notice(look, canvas, layer, frame);
  } else {
    lay_out_listening(look, canvas, layer, frame);
  }
  return frame;
}

void draw_pill(Canvas& canvas, const PillFrame& frame) {
  fill_capsule(canvas, frame.body, PILL_BODY_COLOUR);
  draw_label(canvas, frame.notice);
  draw_label(canvas, frame.detail);
  draw_label(canvas, frame.badge);
  for (const Capsule& bar : frame.bars) fill_capsule(canvas, bar, frame.accent);
}

std::unique_ptr<Canvas> render_overlay(DrawingLayer& layer, const PillLook& look, std::int32_t width,
                                       std::int32_t height) {
  auto canvas = layer.create_canvas(width, height);
  if (!canvas) return nullptr;
  draw_pill(*canvas, lay_out_pill(look, *canvas, layer));
  return canvas;
}

}  // namespace sprelo
