#include "core/cleanup/guardrails.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

#include "core/cleanup/rules.h"
#include "core/cleanup/rules_tables.h"
#include "core/cleanup/wer.h"
#include "core/text/phrases.h"
#include "core/text/unicode.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

// The words of a text, split at runs of Unicode White_Space: slices of one
// copy of the text with each run made a single space.
class TextWords {
 public:
  explicit TextWords(std::string_view text) : collapsed_(collapse_whitespace(text)), words_(split_words(collapsed_)) {}
  TextWords(const TextWords&) = delete;
  TextWords& operator=(const TextWords&) = delete;

  std::size_t size() const { return words_.size(); }
  std::string_view operator[](std::size_t index) const { return words_[index]; }
  std::span<const std::string_view> first(std::size_t count) const { return std::span(words_).first(count); }
  std::span<const std::string_view> last(std::size_t count) const { return std::span(words_).last(count); }

  // All the words joined by single spaces.
  std::string_view joined() const { return collapsed_; }

 private:
  std::string collapsed_;
  std::vector<std::string_view> words_;
};

std::uint64_t four_script_total(const ScriptCounts& counts) {
  return counts.latin + counts.arabic + counts.devanagari + counts.bengali;
}

double share(std::uint64_t count, std::uint64_t total) {
  return static_cast<double>(count) / static_cast<double>(total);
}

std::uint64_t count_of(const ScriptCounts& counts, Script script) {
  switch (script) {
    case Script::Latin: return counts.latin;
    case Script::Arabic: return counts.arabic;
    case Script::Devanagari: return counts.devanagari;
    case Script::Bengali: return counts.bengali;
  }
  return 0;
}

// The scripts whose appearance in an output can mean a translation; Latin is
// left out because every language's output may quote Latin words.
constexpr std::array<Script, 3> NON_LATIN_SCRIPTS = {Script::Arabic, Script::Devanagari, Script::Bengali};

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for ([[maybe_unused]] char32_t c : Utf8Scalars(text)) ++count;
  return count;
}

// True when `text` starts with `phrase` as whole words: no letter or digit
// follows it, so "as an ai" does not match "as an airline".
bool starts_with_phrase(std::string_view text, std::string_view phrase) {
  if (!text.starts_with(phrase)) return false;
  return text.size() == phrase.size() || !is_letter_or_digit(decode_utf8(text, phrase.size()).value);
}

// The text lower-cased, with the typographic single quotes that models write
// in "I’m sorry" read as the apostrophe of the refusal prefixes.
std::string lowered_for_prefixes(std::string_view text) {
  auto lowered = lower_case(text);
  for (const std::string_view quote : {"\u2018", "\u2019"}) {
    for (auto at = lowered.find(quote); at != std::string::npos; at = lowered.find(quote, at + 1)) {
      lowered.replace(at, quote.size(), "'");
    }
  }
  return lowered;
}

// An empty output, a refusal or a preamble. A prefix counts only when the
// rules text does not start with it too, so a dictation that itself begins
// "I'm sorry" is judged by the other checks.
bool is_refusal_or_preamble(std::string_view raw, std::string_view out) {
  const auto trimmed = trim_white_space(out);
  if (trimmed.empty()) return true;
  const auto lowered = lowered_for_prefixes(trimmed);
  if (lowered.contains("as an ai language model")) return true;
  std::string raw_lowered;
  bool raw_lowered_ready = false;
  for (const auto prefix : REFUSAL_PREFIXES) {
    if (!starts_with_phrase(lowered, prefix)) continue;
    if (!raw_lowered_ready) {
      raw_lowered = lowered_for_prefixes(trim_white_space(raw));
      raw_lowered_ready = true;
    }
    if (!starts_with_phrase(raw_lowered, prefix)) return true;
  }
  return false;
}

// A non-Latin script that is almost absent from the input but makes up a good
// part of the output.
bool is_translated_by_shares(const ScriptCounts& raw, const ScriptCounts& out) {
  const auto raw_total = std::max<std::uint64_t>(four_script_total(raw), 1);
  const auto out_total = std::max<std::uint64_t>(four_script_total(out), 1);
  return std::ranges::any_of(NON_LATIN_SCRIPTS, [&](Script script) {
    return share(count_of(raw, script), raw_total) < 0.05 && share(count_of(out, script), out_total) > 0.2;
  });
}

// An output whose script fits neither the dictation languages nor the input.
bool is_off_language_script(const ScriptCounts& raw, const ScriptCounts& out, std::span<const Language> languages) {
  const auto out_total = four_script_total(out);
  if (out_total == 0) return false;
  const auto raw_total = four_script_total(raw);
  const Script dominant = dominant_script(out);
  if (!languages_use_script(languages, dominant) &&
      (raw_total == 0 || share(count_of(raw, dominant), raw_total) < 0.2)) {
    return true;
  }
  if (!std::ranges::contains(languages, Language::Hindi) && share(out.devanagari, out_total) > 0.05) {
    return true;
  }
  if (raw_total == 0) return false;
  return std::ranges::any_of(NON_LATIN_SCRIPTS, [&](Script script) {
    return share(count_of(raw, script), raw_total) > 0.6 && share(count_of(out, script), out_total) < 0.05;
  });
}

// The shortest acceptable output as a share of the input's characters: a
// long dictation has less room for a repair to shrink it.
double lowest_length_ratio(std::size_t raw_words) {
  if (raw_words <= 15) return 0.4;
  if (raw_words >= 40) return 0.7;
  return 0.4 + static_cast<double>(raw_words - 15) * 0.3 / 25;
}

GuardrailVerdict check_length(std::string_view raw, std::string_view out, std::size_t raw_words) {
  const auto raw_length = scalar_count(raw);
  if (raw_length == 0) return GuardrailVerdict::None;
  const double ratio = static_cast<double>(scalar_count(out)) / static_cast<double>(raw_length);
  if (ratio < lowest_length_ratio(raw_words)) return GuardrailVerdict::Short;
  if (ratio > 1.3) return GuardrailVerdict::Long;
  return GuardrailVerdict::None;
}

// The word error rates of the raw words' tails (from a word on) and heads (up
// to a word) against the whole output, each direction from one table computed
// on first use. Normalising never joins or splits words across a space, so
// the normalised words of a tail or head are a tail or head of the normalised
// words.
class PartRates {
 public:
  PartRates(const TextWords& raw, std::string_view out) : out_(normalized_words(out)) {
    first_normalized_.reserve(raw.size() + 1);
    for (std::size_t k = 0; k < raw.size(); ++k) {
      first_normalized_.push_back(raw_.size());
      std::ranges::move(normalized_words(raw[k]), std::back_inserter(raw_));
    }
    first_normalized_.push_back(raw_.size());
  }

  // The rate of the raw words from `index` on; none when they hold no normalised word.
  std::optional<double> rate_from(std::size_t index) {
    const auto start = first_normalized_[index];
    if (start >= raw_.size()) return std::nullopt;
    if (tail_rates_.empty()) tail_rates_ = tail_error_rates(raw_, out_);
    return tail_rates_[start];
  }

  // The rate of the raw words up to and including `index`; none when they hold no normalised word.
  std::optional<double> rate_through(std::size_t index) {
    const auto end = first_normalized_[index + 1];
    if (end == 0) return std::nullopt;
    if (head_rates_.empty()) head_rates_ = head_error_rates(raw_, out_);
    return head_rates_[end - 1];
  }

 private:
  std::vector<std::string> raw_;
  std::vector<std::string> out_;
  std::vector<std::size_t> first_normalized_;
  std::vector<double> tail_rates_;
  std::vector<double> head_rates_;
};

// True when the words dropped from the end of a dictation are hesitations,
// short connecting words or bare marks: nothing that was said is lost.
bool only_droppable_words(std::span<const std::string_view> dropped) {
  return std::ranges::all_of(fold_words(dropped), [](const std::string& word) {
    return word.empty() || table_holds(DROPPABLE_HEAD_WORDS, word);
  });
}

// An output that closely matches a tail of the input whose dropped beginning
// was more than a self-correction or a hesitation, or a head of the input
// whose dropped ending was more than hesitations.
bool is_truncated(const TextWords& raw, const TextWords& out) {
  if (out.size() == 0 || out.size() >= raw.size() || raw.size() <= 3) return false;
  const auto dropped_most = raw.size() - out.size();
  std::optional<PartRates> part_rates;  // only once a dropped word could bound the kept words
  const auto rates = [&]() -> PartRates& {
    if (!part_rates) part_rates.emplace(raw, out.joined());
    return *part_rates;
  };

  if (const auto first = fold_to_lowercase_alnum(out[0]); !first.empty()) {
    for (std::size_t i = 1; i <= dropped_most; ++i) {
      if (fold_to_lowercase_alnum(raw[i]) != first) continue;
      const auto rate = rates().rate_from(i);
      if (!rate || *rate > 0.15) continue;
      if (!head_holds_self_correction(raw.first(i))) return true;
      break;
    }
  }

  const auto last = fold_to_lowercase_alnum(out[out.size() - 1]);
  if (last.empty()) return false;
  for (std::size_t j = 1; j <= dropped_most; ++j) {
    const auto kept_last = raw.size() - 1 - j;
    if (fold_to_lowercase_alnum(raw[kept_last]) != last) continue;
    const auto rate = rates().rate_through(kept_last);
    if (rate && *rate <= 0.15) return !only_droppable_words(raw.last(j));
  }
  return false;
}

// Too many words replaced or added; words only removed never count.
bool is_rewritten(std::string_view raw, std::string_view out) {
  const auto score = word_error_rate(raw, out);
  if (score.reference_words == 0) return false;
  return share(score.substitutions + score.insertions, score.reference_words) > 0.2;
}

}  // namespace

std::string_view guardrail_verdict_word(GuardrailVerdict verdict) {
  switch (verdict) {
    case GuardrailVerdict::None: return "none";
    case GuardrailVerdict::Short: return "short";
    case GuardrailVerdict::Long: return "long";
    case GuardrailVerdict::Content: return "content";
    case GuardrailVerdict::Translated: return "translated";
    case GuardrailVerdict::Implausible: return "implausible";
    case GuardrailVerdict::Rewritten: return "rewritten";
    case GuardrailVerdict::Truncated: return "truncated";
  }
  return "none";
}

GuardrailVerdict check_cleaned_text(std::string_view raw, std::string_view out, std::span<const Language> languages) {
  if (is_refusal_or_preamble(raw, out)) return GuardrailVerdict::Content;
  const auto raw_counts = count_script_letters(raw);
  const auto out_counts = count_script_letters(out);
  if (is_translated_by_shares(raw_counts, out_counts) || is_off_language_script(raw_counts, out_counts, languages)) {
    return GuardrailVerdict::Translated;
  }
  const TextWords raw_words(raw);
  if (const auto length = check_length(raw, out, raw_words.size()); length != GuardrailVerdict::None) return length;
  if (is_truncated(raw_words, TextWords(out))) return GuardrailVerdict::Truncated;
  if (is_rewritten(raw, out)) return GuardrailVerdict::Rewritten;
  return GuardrailVerdict::None;
}

bool head_holds_self_correction(std::span<const std::string_view> dropped) {
  const auto folded = fold_words(dropped);
  for (const auto marker : ENGLISH_CORRECTION_MARKERS) {
    for (std::size_t at = 0; at < folded.size(); ++at) {
      if (phrase_matches_at(folded, at, marker)) return true;
    }
  }
  return std::ranges::all_of(folded, [](const std::string& word) { return table_holds(DROPPABLE_HEAD_WORDS, word); });
}

std::string strip_noise_annotations(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t rest = 0;
  while (true) {
    const auto open = text.find_first_of("([", rest);
    const auto close = open == std::string_view::npos ? open : text.find(text[open] == '(' ? ')' : ']', open + 1);
    if (close == std::string_view::npos) {
      kept.append(text.substr(rest));
      return kept;
    }
    kept.append(text.substr(rest, open - rest));
    if (!table_holds(NOISE_TAGS, fold_to_lowercase_alnum(text.substr(open + 1, close - open - 1)))) {
      kept.append(text.substr(open, close - open + 1));
    }
    rest = close + 1;
  }
}

bool has_spoken_letters(std::string_view text) {
  const auto counts = count_script_letters(strip_noise_annotations(text));
  return four_script_total(counts) + counts.other != 0;
}

std::string normalize_for_echo(std::string_view text) {
  std::vector<std::string> folded;
  for (const auto word : split_words(collapse_whitespace(text))) {
    if (auto form = fold_to_lowercase_alnum(word); !form.empty()) folded.push_back(std::move(form));
  }
  return join_with_spaces(folded);
}

bool is_vocabulary_echo(std::string_view transcript, std::string_view vocabulary) {
  const auto heard = normalize_for_echo(transcript);
  if (split_words(heard).size() < 3) return false;
  const auto prompt = normalize_for_echo(vocabulary);
  return !prompt.empty() && prompt.contains(heard);
}

GuardrailVerdict check_script_plausible(std::string_view text, std::span<const Language> languages) {
  const auto counts = count_script_letters(text);
  const auto total = four_script_total(counts) + counts.other;
  if (total == 0) return GuardrailVerdict::None;
  if (share(counts.other, total) > 0.15) return GuardrailVerdict::Implausible;
  const bool has_language_letters =
      std::ranges::any_of(language_scripts(languages), [&](Script script) { return count_of(counts, script) > 0; });
  return has_language_letters ? GuardrailVerdict::None : GuardrailVerdict::Implausible;
}

bool is_wrong_script_for_language(std::string_view text, Language language) {
  const auto counts = count_script_letters(text);
  if (four_script_total(counts) + counts.other == 0) return false;
  const Script own = language_script(language);
  if (count_of(counts, own) > 0) return false;
  const auto total = four_script_total(counts);
  if (total == 0) return false;
  return std::ranges::any_of(NON_LATIN_SCRIPTS,
                             [&](Script script) { return script != own && share(count_of(counts, script), total) > 0.05; });
}

}  // namespace sprelo
