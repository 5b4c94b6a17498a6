#pragma once
// The settings window's list of speech models: one row per catalog speech
// model with its state on disk, how well it serves each configured language
// on this machine, and why Auto would or would not use it; and the reading of
// the language pair the window may try out in place of the saved one.
// Everything is read afresh from the settings and the file system.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/catalog.h"
#include "core/models/environment.h"
#include "core/models/installed.h"
#include "core/store/settings.h"
#include "core/text/languages.h"

namespace sprelo {

// Why Auto would or would not use a model; the first that applies, in this order.
enum class ModelFit : std::uint8_t {
  Auto,           // it is the file resolution loads for these settings
  Ladder,         // it is on this machine's ladder for these languages
  WrongLanguage,  // English-only, and a configured language is not English
  TooBig,         // needs more memory than the speech budget
  NeedsGpu,       // the largest class, on a machine without graphics hardware
  SlowHere,       // any other model
};

// "auto", "ladder", "wrong-language", "too-big", "needs-gpu" or "slow-here".
std::string_view model_fit_word(ModelFit fit);

// The English reason shown beside the fit (not translated).
std::string_view model_fit_reason(ModelFit fit);

struct ModelRow {
  std::string id;
  std::string file;
  std::uint64_t bytes = 0;
  ModelClass model_class = ModelClass::Tiny;
  bool multilingual = false;
  Integrity integrity = Integrity::Missing;  // quick check of its file in the models folder
  bool selected = false;                     // the settings pin exactly this file name
  std::vector<std::string> accuracy;         // one sentence per configured language, primary first
  std::vector<std::string> next_step;        // likewise
  ModelFit fit = ModelFit::SlowHere;
  bool own_pick = false;  // among Auto's candidates on this machine
  bool bundled = false;   // complete in the folder of models shipped beside the executable

  bool operator==(const ModelRow&) const = default;
};

// The offered language whose stored form is exactly `text`. Fails with
// "unknown language: {}" or, for Bengali, "{} is not a language Sprelo offers".
std::expected<Language, std::string> parse_offered_language(std::string_view text);

// The settings with their languages replaced by a pair the window tries out:
// without `primary` the settings are unchanged; an absent or empty
// `secondary` means none. Fails with parse_offered_language's texts or
// "{} cannot be in both slots". Nothing is saved.
std::expected<Settings, std::string> resolve_language_pair(const Settings& settings,
                                                           const std::optional<std::string>& primary,
                                                           const std::optional<std::string>& secondary);

// The nine rows, in catalog order, for these settings in this environment.
std::vector<ModelRow> model_rows(const Settings& settings, const ModelEnvironment& environment);

// The list_models command: model_rows for the saved settings, or for them
// with the tried-out pair. Fails with the settings' load failure
// ("settings: ...") or resolve_language_pair's texts.
std::expected<std::vector<ModelRow>, std::string> list_models(const ModelEnvironment& environment,
                                                              const std::optional<std::string>& primary,
                                                              const std::optional<std::string>& secondary);

}  // namespace sprelo
