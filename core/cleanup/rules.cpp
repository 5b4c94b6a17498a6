#include "core/cleanup/rules.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/cleanup/rules_fillers.h"
#include "core/cleanup/rules_marks.h"
#include "core/cleanup/rules_times.h"
#include "core/cleanup/urdu_num.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

// A lone "." stays (abbreviations, decimals); a run of two or more becomes one space.
std::string dot_runs_to_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '.') {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    const auto run_end = std::min(text.find_first_not_of('.', i), text.size());
    out.push_back(run_end - i == 1 ? '.' : ' ');
    i = run_end;
  }
  return out;
}

}  // namespace

std::string apply_rules(std::string_view transcript, std::span<const Entry> entries, RulesFlags flags) {
  std::string text = collapse_whitespace(transcript);
  if (text.empty()) return text;
  text = collapse_whitespace(dot_runs_to_spaces(text));
  // Custom words come before every step that compares words with a table, so a
  // canonical form that is itself a filler or a punctuation word counts as one.
  text = apply_dictionary(entries, text);
  if (flags.format_times) {
    text = format_clock_times(text);
    // Urdu number words become digits before the number corrections, which look for digits.
    text = urdu_numbers_to_digits(text);
    text = drop_corrected_numbers(text);
  }
  // Corrections come before the fillers, which would take "sorry" and "i mean" away.
  text = drop_corrected_dates(text);
  if (flags.remove_fillers) text = remove_fillers(text, flags.spoken_punctuation);
  if (flags.spoken_punctuation) text = spoken_punctuation_to_marks(text);
  text = capitalize_date_names(text);
  text = tighten_punctuation_spacing(text);
  return trim_and_capitalize_sentences(text);
}

void strip_trailing_commas(std::vector<std::string_view>& words) {
  if (words.empty()) return;
  auto& last = words.back();
  while (true) {
    if (last.ends_with(',')) {
      last.remove_suffix(1);
    } else if (last.ends_with("\u060C")) {
      last.remove_suffix(std::string_view("\u060C").size());
    } else {
      return;
    }
  }
}

Script dominant_script(const ScriptCounts& counts) {
  Script best = Script::Latin;
  std::uint64_t best_count = counts.latin;
  const std::pair<Script, std::uint64_t> later[] = {
      {Script::Arabic, counts.arabic}, {Script::Devanagari, counts.devanagari}, {Script::Bengali, counts.bengali}};
  for (const auto& [script, count] : later) {
    if (count >= best_count) {
      best = script;
      best_count = count;
    }
  }
  return best;
}

}  // namespace sprelo
