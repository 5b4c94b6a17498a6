#pragma once
// Applying a changed settings record, as the application shell does it: the
// shell writes "settings.json", applies what it can live, may ask the user to
// restart, and answers with a SaveOutcome. The core reaches it only through
// the ApplySettings seam, so commands that change settings run without a window.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "core/store/settings.h"

namespace sprelo {

// What applying the settings did.
struct SaveOutcome {
  bool applied_live = false;
  bool needs_restart = false;
  std::optional<std::string> warning;  // e.g. that an English-only model cannot serve a language
  bool restart_requested = false;

  bool operator==(const SaveOutcome&) const = default;
};

// Applies and saves a complete record; fails with the display text of the
// write failure when "settings.json" cannot be written.
using ApplySettings = std::function<std::expected<SaveOutcome, std::string>(const Settings&)>;

// {"applied_live":…,"needs_restart":…,"warning":…,"restart_requested":…}
std::string save_outcome_json(const SaveOutcome& outcome);

}  // namespace sprelo
