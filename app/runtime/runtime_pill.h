#pragma once
// The pill as the dictation cycle drives it: the listening capsule with its
// badge, detail and accent, the input level, a notice, hidden. The program's
// pill is the overlay window of OverlayPill; the tests record what is shown.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "winshell/overlay_pill.h"
#include "winshell/surface.h"

namespace sprelo {

// What the listening pill of one press shows.
struct ListeningPill {
  std::string badge;   // the language tag
  std::string detail;  // "⇧" and the secondary tag, or empty
  bool external = false;  // the dictation leaves the machine: amber

  bool operator==(const ListeningPill&) const = default;
};

// Used by the runtime thread only.
class RuntimePill {
 public:
  virtual ~RuntimePill() = default;
  // Opens the pill's hidden window on the runtime thread; the error text when it cannot.
  virtual std::expected<void, std::string> open() = 0;
  virtual void show_listening(const ListeningPill& pill) = 0;
  virtual void set_level(float level) = 0;
  virtual void show_notice(std::string text) = 0;
  virtual void hide() = 0;
};

// The overlay pill of the desktop; the shell keeps it for the options it sets.
class OverlayRuntimePill final : public RuntimePill {
 public:
  explicit OverlayRuntimePill(OverlayPill& pill,
                              std::function<std::unique_ptr<Surface>()> open_surface = open_overlay_surface)
      : pill_(pill), open_surface_(std::move(open_surface)) {}

  std::expected<void, std::string> open() override { return pill_.create_overlay_window(open_surface_()); }
  void show_listening(const ListeningPill& pill) override;
  void set_level(float level) override { pill_.set_overlay_level(level); }
  void show_notice(std::string text) override { pill_.show_overlay_message(std::move(text)); }
  void hide() override { pill_.hide_overlay(); }

 private:
  OverlayPill& pill_;
  std::function<std::unique_ptr<Surface>()> open_surface_;
};

}  // namespace sprelo
