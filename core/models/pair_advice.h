#pragma once
// Advice on a language pair: whether dictation in those languages works
// now, needs a restart onto a model already on disk, or needs a download,
// with the sentence and button label to show and the recommended model. It
// only looks at the settings, the model folders and the runtime's record.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/environment.h"
#include "core/models/recommendation.h"
#include "core/store/settings.h"
#include "core/text/languages.h"

namespace sprelo {

enum class PairFix : std::uint8_t { Fine, Restart, Download };

// "fine", "restart" or "download".
std::string_view pair_fix_word(PairFix fix);

struct PairAdvice {
  PairFix fix = PairFix::Fine;
  std::string message;                      // empty when fine
  std::optional<std::string> action;        // the button label; none when fine
  std::optional<std::string> select_first;  // a catalog id to pin before restarting; only with Restart
  std::optional<std::string> serving;       // the file name Sprelo would load now for this pair
  std::vector<Language> languages;          // primary first
  Recommendation recommended;

  bool operator==(const PairAdvice&) const = default;
};

// The advice for the languages of `settings` (the saved ones, or a pair the
// user is trying out put in their place). A pin of the English-only base
// model is ignored when the pair needs a multilingual model. Fails only with
// "recommended model missing from the catalog".
std::expected<PairAdvice, std::string> advise_pair(const Settings& settings, const ModelEnvironment& environment);

// The get_pair_advice command: advise_pair for the saved settings, or for
// them with the pair the window tries out (resolve_language_pair). Fails
// also with the settings' load failure ("settings: ...") or the pair's texts.
std::expected<PairAdvice, std::string> get_pair_advice(const ModelEnvironment& environment,
                                                       const std::optional<std::string>& primary,
                                                       const std::optional<std::string>& secondary);

// A download size as the button shows it: below 1,000,000,000 bytes whole MB
// (halves rounded up), otherwise GB with two decimals.
std::string download_size_text(std::uint64_t bytes);

}  // namespace sprelo
