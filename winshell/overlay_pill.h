#pragma once
// The overlay pill: the small capsule above the taskbar that shows the input
// level and the dictation language while the hotkey is held, and short
// notices. It owns its window and what it shows. The runtime thread creates
// the window and is the only thread that shows, hides or redraws it; the
// shell sets the options and the theme-change callback from the main thread.
// Nothing here fails the dictation: a frame that can't be drawn leaves the
// window as it was.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/store/settings.h"
#include "winshell/pill_frame.h"
#include "winshell/pill_geometry.h"
#include "winshell/surface.h"

namespace sprelo {

inline constexpr std::string_view OVERLAY_CREATION_FAILED = "overlay window creation failed";

// The smallest change of the level that is redrawn.
inline constexpr float LEVEL_STEP = 0.01f;

class OverlayPill {
 public:
  // A pill that draws with the layer, which outlives it.
  explicit OverlayPill(DrawingLayer& layer) : layer_(layer) {}

  // Takes the newly opened hidden window (runtime thread, once) and keeps its
  // DPI; a window above 96 DPI is resized to it at once. A missing window is
  // the error OVERLAY_CREATION_FAILED.
  std::expected<void, std::string> create_overlay_window(std::unique_ptr<Surface> window);

  // What the listening pill shows and its size in percent, clamped to 50..150;
  // both apply from the next show_overlay_pill (main thread).
  void set_overlay_options(PillShows shows, std::int32_t scale_percent);
  // Amber instead of indigo from the next drawing.
  void set_overlay_external(bool on);
  // The language badge from the next drawing: the first four printable ASCII
  // characters of the text, upper-cased; other bytes are skipped.
  void set_overlay_badge(std::string_view text);
  // The second text beside the badge; empty for none. Its width counts from
  // the next show_overlay_pill.
  void set_overlay_detail(std::string text);

  // Resets the level, drops any notice and shows the listening pill, placed
  // anew on the primary screen; in hidden mode only hides the window.
  void show_overlay_pill();
  // The input level, clamped to 0..1; redrawn at the window's current size
  // when it moved by LEVEL_STEP or more.
  void set_overlay_level(float level);
  // Shows the notice at the 100 % height, whatever the options say.
  void show_overlay_message(std::string text);
  // Hides the window; after a notice also gives it back the listening size.
  void hide_overlay();

  // Called after the system reports a change of its colour theme; replaces an
  // earlier callback (main thread). It runs on the window's thread and may
  // register another callback.
  void set_theme_change_callback(std::function<void()> callback);

 private:
  PillLook look() const;
  std::string message() const;
  std::int32_t overlay_pill_width(std::int32_t height) const;
  PixelRect listening_geometry() const;
  void present_overlay();
  void on_colour_theme_change();

  DrawingLayer& layer_;
  std::unique_ptr<Surface> window_;
  std::atomic<std::uint32_t> dpi_{BASE_DPI};
  std::atomic<PillShows> shows_{PillShows::Both};
  std::atomic<std::int32_t> scale_percent_{125};
  std::atomic<bool> external_{false};
  std::atomic<std::uint32_t> badge_{0};
  std::atomic<float> level_{0};

  mutable std::mutex detail_lock_;
  std::string detail_;
  mutable std::mutex message_lock_;
  std::string message_;
  std::mutex callback_lock_;
  std::function<void()> theme_change_callback_;
};

}  // namespace sprelo
