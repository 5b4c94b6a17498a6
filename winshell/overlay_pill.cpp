#include "winshell/overlay_pill.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sprelo {

std::expected<void, std::string> OverlayPill::create_overlay_window(std::unique_ptr<Surface> window) {
  if (!window) return std::unexpected(std::string(OVERLAY_CREATION_FAILED));
  window_ = std::move(window);
  window_->listen_for_colour_theme_change([this] { on_colour_theme_change(); });
  const std::uint32_t reported = window_->dpi();
  const std::uint32_t dpi = reported == 0 ? BASE_DPI : reported;
  dpi_.store(dpi);
  if (dpi > BASE_DPI) window_->move_to(dpi_overlay_rect(window_->primary_screen(), dpi));
  return {};
}

void OverlayPill::set_overlay_options(PillShows shows, std::int32_t scale_percent) {
  shows_.store(shows);
  scale_percent_.store(std::clamp(scale_percent, PILL_SCALE_MIN, PILL_SCALE_MAX));
}

void OverlayPill::set_overlay_external(bool on) { external_.store(on); }

void OverlayPill::set_overlay_badge(std::string_view text) { badge_.store(pack_badge(text)); }

void OverlayPill::set_overlay_detail(std::string text) {
  const std::scoped_lock lock(detail_lock_);
  detail_ = std::move(text);
}

void OverlayPill::show_overlay_pill() {
  level_.store(0);
  {
    const std::scoped_lock lock(message_lock_);
    message_.clear();
  }
  if (!window_) return;
  if (shows_.load() == PillShows::Hidden) {
    window_->hide();
    return;
  }
  window_->place_topmost(listening_geometry());
  present_overlay();
  window_->show();
}

void OverlayPill::set_overlay_level(float level) {
  const float clamped = std::clamp(level, 0.0f, 1.0f);
  if (std::abs(clamped - level_.load()) < LEVEL_STEP) return;
  level_.store(clamped);
  if (window_) present_overlay();
}

void OverlayPill::show_overlay_message(std::string text) {
  const std::int32_t height = listening_height(dpi_.load(), 100);
  std::int32_t text_width = 0;
  if (const Font* font = layer_.pill_font(height_fraction(LABEL_FONT, height))) {
    text_width = whole_pixels_up(layer_.measure_text_offscreen(text, *font).width);
  }
  {
    const std::scoped_lock lock(message_lock_);
    message_ = std::move(text);
  }
  if (!window_) return;
  window_->place_topmost(notice_rect(window_->primary_screen(), dpi_.load(), text_width));
  present_overlay();
  window_->show();
}

void OverlayPill::hide_overlay() {
  if (window_) window_->hide();
  bool had_notice = false;
  {
    const std::scoped_lock lock(message_lock_);
    had_notice = !message_.empty();
    message_.clear();
  }
  // A later level redraw must come out at the listening size, not the notice's.
  if (had_notice && window_) window_->place_topmost(listening_geometry());
}

void OverlayPill::set_theme_change_callback(std::function<void()> callback) {
  const std::scoped_lock lock(callback_lock_);
  theme_change_callback_ = std::move(callback);
}

PillLook OverlayPill::look() const {
  PillLook look{.shows = shows_.load(),
                .external = external_.load(),
                .badge = badge_.load(),
                .level = level_.load(),
                .detail = {},
                .message = message()};
  const std::scoped_lock lock(detail_lock_);
  look.detail = detail_;
  return look;
}

std::string OverlayPill::message() const {
  const std::scoped_lock lock(message_lock_);
  return message_;
}

std::int32_t OverlayPill::overlay_pill_width(std::int32_t height) const {
  const PillShows shows = shows_.load();
  if (shows != PillShows::Language && shows != PillShows::Both) return 0;
  if (!labels_fit(height)) return 0;
  std::string detail;
  {
    const std::scoped_lock lock(detail_lock_);
    detail = detail_;
  }
  if (detail.empty()) return 0;
  std::int32_t text_width = 0;
  if (const Font* font = layer_.pill_font(height_fraction(DETAIL_FONT, height))) {
    text_width = whole_pixels_up(layer_.measure_text_offscreen(detail, *font).width);
  }
  return text_width + height_fraction(DETAIL_EXTRA_WIDTH, height);
}

PixelRect OverlayPill::listening_geometry() const {
  const std::uint32_t dpi = dpi_.load();
  const std::int32_t scale = scale_percent_.load();
  return listening_rect(window_->primary_screen(), dpi, scale, overlay_pill_width(listening_height(dpi, scale)));
}

void OverlayPill::present_overlay() {
  const PixelSize size = window_->client_size();
  auto canvas = render_overlay(layer_, look(), std::max(size.width, 1), std::max(size.height, 1));
  if (!canvas) return;
  window_->present(*canvas, PILL_OPACITY);
}

void OverlayPill::on_colour_theme_change() {
  std::function<void()> callback;
  {
    const std::scoped_lock lock(callback_lock_);
    callback = theme_change_callback_;
  }
  if (callback) callback();
}

}  // namespace sprelo
