#include "core/cleanup/rules_fillers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/cleanup/rules.h"
#include "core/cleanup/rules_tables.h"
#include "core/text/phrases.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

// Marks that close a clause and so set off the words after them.
constexpr std::array<std::string_view, 11> SETTING_OFF_MARKS = {
    ",", ".", "!", "?", ";", ":",
    "\u2026",                                // …
    "\u060C", "\u061B", "\u061F", "\u06D4",  // ، ؛ ؟ ۔
};

bool ends_with_setting_off_mark(std::string_view word) {
  return std::ranges::any_of(SETTING_OFF_MARKS, [&](std::string_view mark) { return word.ends_with(mark); });
}

// True when the `length` words at `at` stand apart from the sentence on both
// sides: at an edge of the text, after or with a closing mark, or next to a
// word that is only marks ("—").
bool is_set_off(std::span<const std::string_view> words, std::span<const std::string> folded, std::size_t at,
                std::size_t length) {
  const auto after = at + length;
  const bool opens = at == 0 || ends_with_setting_off_mark(words[at - 1]) || folded[at - 1].empty();
  const bool closes = after == words.size() || ends_with_setting_off_mark(words[after - 1]) || folded[after].empty();
  return opens && closes;
}

// A filler that may go at `at`: always a hesitation, or a word of its own set off as one.
bool may_drop_filler(std::string_view filler, std::span<const std::string_view> words,
                     std::span<const std::string> folded, std::size_t at) {
  return !table_holds(SET_OFF_ONLY_FILLERS, filler) || is_set_off(words, folded, at, phrase_word_count(filler));
}

// The mark the spoken phrase at `at` becomes, with the number of words it
// took; none when no phrase is there or it is talked about.
struct SpokenMarkFound {
  std::string_view mark;
  std::size_t words;
};

std::optional<SpokenMarkFound> urdu_mark_at(std::span<const std::string_view> spans, std::size_t at,
                                            const std::vector<std::string_view>& out) {
  for (const auto& entry : URDU_SPOKEN_PUNCTUATION) {
    if (!phrase_matches_at(spans, at, entry.phrase)) continue;
    const auto length = phrase_word_count(entry.phrase);
    if (!out.empty() && letters_span(out.back()) == URDU_ONE_WORD) continue;
    if (at + length < spans.size() && table_holds(URDU_PUTTING_VERBS, spans[at + length])) continue;
    return SpokenMarkFound{entry.mark, length};
  }
  return std::nullopt;
}

std::optional<SpokenMarkFound> english_mark_at(std::span<const std::string> folded, std::size_t at,
                                               const std::vector<std::string_view>& out) {
  for (const auto& entry : ENGLISH_SPOKEN_PUNCTUATION) {
    if (!phrase_matches_at(folded, at, entry.phrase)) continue;
    if (!out.empty() && table_holds(ENGLISH_TALKED_ABOUT_WORDS, fold_to_lowercase_alnum(out.back()))) continue;
    return SpokenMarkFound{entry.mark, phrase_word_count(entry.phrase)};
  }
  return std::nullopt;
}

}  // namespace

std::string remove_fillers(std::string_view text) {
  const auto words = split_words(text);
  const auto folded = fold_words(words);
  std::vector<std::string_view> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size();) {
    const auto phrase = first_matching_phrase(FILLER_PHRASES, folded, i);
    if (phrase && may_drop_filler(*phrase, words, folded, i)) {
      strip_trailing_commas(out);
      i += phrase_word_count(*phrase);
      continue;
    }
    const bool meaning_filler = folded[i] == MEANING_WORD && (i == 0 || folded[i - 1] != MY_WORD);
    const bool filler_word = table_holds(FILLER_WORDS, folded[i]) && may_drop_filler(folded[i], words, folded, i);
    if (meaning_filler || filler_word) {
      strip_trailing_commas(out);
    } else {
      out.push_back(words[i]);
    }
    ++i;
  }
  return join_with_spaces(out);
}

std::string spoken_punctuation_to_marks(std::string_view text) {
  const auto words = split_words(text);
  const auto folded = fold_words(words);
  std::vector<std::string_view> spans;
  spans.reserve(words.size());
  for (const auto word : words) spans.push_back(letters_span(word));

  std::vector<std::string_view> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size();) {
    auto found = urdu_mark_at(spans, i, out);
    if (!found) found = english_mark_at(folded, i, out);
    if (found) {
      out.push_back(found->mark);
      i += found->words;
    } else {
      out.push_back(words[i]);
      ++i;
    }
  }
  return join_with_spaces(out);
}

}  // namespace sprelo
