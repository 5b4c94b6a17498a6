#pragma once
// The one sentence under the settings window's header that says whether
// dictation is ready and, when it is not, which single fix its button offers.
// Building it is pure apart from the interface-language table and never fails.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/models/catalog.h"

namespace sprelo {

// What the button beside the status sentence offers. This program offers
// only DownloadModel and ChangeModel; the others belong to platforms that ask
// for permissions.
enum class NextStep : std::uint8_t { DownloadModel, ChangeModel, AllowMicrophone, TurnOnTyping, AllowHotkey };

// "download_model", "change_model", "allow_microphone", "turn_on_typing", "allow_hotkey".
std::string_view next_step_word(NextStep step);

struct StatusInput {
  std::string primary;                   // the primary language code, such as "en"
  std::optional<std::string> secondary;  // the secondary language code, none when not set
  std::string hotkey;                    // the hotkey's display label, such as "Left Ctrl"
  std::optional<LanguageKind> model;     // the kind of the model that will load; none when none will
};

struct StatusReport {
  std::string sentence;         // in the interface language
  bool ready = false;           // true only for the "All good!" sentence
  std::optional<NextStep> fix;  // none when ready

  bool operator==(const StatusReport&) const = default;
};

// The first that applies: no model asks for a download; an English-only
// model with a configured language other than English asks for a model
// change, naming that language; otherwise "All good!" with how to hold the
// hotkey for each language (the label isolated left to right in a
// right-to-left interface).
StatusReport build_status_report(const StatusInput& input);

// The model state of the status line from the file that resolution would
// load: none without a file; EnglishOnly when its name is the file of a
// catalog entry that is not multilingual; Multilingual otherwise, a file
// outside the catalog included.
std::optional<LanguageKind> status_model_kind(const std::optional<std::filesystem::path>& model_file);

// The report as the compact JSON object {"ready", "sentence", "fix"}, with
// fix as its word or null.
std::string status_report_json(const StatusReport& report);

}  // namespace sprelo
