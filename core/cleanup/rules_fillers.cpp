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

// Marks that close a sentence: a dropped filler that carries one leaves it
// on the word before ("Friday, sorry." gives "Friday.").
constexpr std::array<std::string_view, 5> CLOSING_MARKS = {".", "!", "?", "\u061F", "\u06D4"};  // ؟ ۔

// Marks that a dropped filler takes along from the word before it.
constexpr std::array<std::string_view, 2> COMMA_MARKS = {",", "\u060C"};  // ،

// The most words a spoken punctuation phrase has ("full stop", "فل سٹاپ").
constexpr std::size_t LONGEST_SPOKEN_PHRASE = 2;

bool ends_with_mark(std::string_view word, std::span<const std::string_view> marks) {
  return std::ranges::any_of(marks, [&](std::string_view mark) { return word.ends_with(mark); });
}

// The closing marks a word ends with: "sorry?!" gives "?!", "sorry," none.
std::string_view closing_marks_of(std::string_view word) {
  std::string_view rest = word;
  while (true) {
    const auto mark = std::ranges::find_if(CLOSING_MARKS, [&](std::string_view m) { return rest.ends_with(m); });
    if (mark == CLOSING_MARKS.end()) return word.substr(rest.size());
    rest.remove_suffix(mark->size());
  }
}

// The mark the spoken phrase at `at` becomes, with the number of words it
// took; none when no phrase is there or it is talked about. `previous` is the
// word before the phrase, empty at the start.
struct SpokenMarkFound {
  std::string_view mark;
  std::size_t words;
};

std::optional<SpokenMarkFound> urdu_mark_at(std::span<const std::string_view> spans, std::size_t at,
                                            std::string_view previous) {
  for (const auto& entry : URDU_SPOKEN_PUNCTUATION) {
    if (!phrase_matches_at(spans, at, entry.phrase)) continue;
    const auto length = phrase_word_count(entry.phrase);
    if (letters_span(previous) == URDU_ONE_WORD) continue;
    if (at + length < spans.size() && table_holds(URDU_PUTTING_VERBS, spans[at + length])) continue;
    return SpokenMarkFound{entry.mark, length};
  }
  return std::nullopt;
}

std::optional<SpokenMarkFound> english_mark_at(std::span<const std::string> folded, std::size_t at,
                                               std::string_view previous) {
  for (const auto& entry : ENGLISH_SPOKEN_PUNCTUATION) {
    if (!phrase_matches_at(folded, at, entry.phrase)) continue;
    if (table_holds(ENGLISH_TALKED_ABOUT_WORDS, fold_to_lowercase_alnum(previous))) continue;
    return SpokenMarkFound{entry.mark, phrase_word_count(entry.phrase)};
  }
  return std::nullopt;
}

// The words of the filler step. When spoken punctuation follows it, a spoken
// "comma" beside a filler counts as the mark it will become, so "pm comma
// sorry comma 5" loses its filler as "pm, sorry, 5" does.
struct FillerWords {
  std::span<const std::string_view> words;
  std::span<const std::string> folded;
  bool marks_spoken;
  // Only hesitations go: the fillers that are words of their own stay.
  bool hesitations_only = false;
};

// The mark the spoken phrase at `at` will become, judged with the word before
// it; none when spoken punctuation is off.
std::optional<SpokenMarkFound> spoken_mark_at(const FillerWords& text, std::size_t at) {
  if (!text.marks_spoken || at >= text.words.size()) return std::nullopt;
  const auto end = std::min(text.words.size(), at + LONGEST_SPOKEN_PHRASE + 1);
  const auto previous = at > 0 ? text.words[at - 1] : std::string_view();
  // An Urdu phrase starts with an Urdu letter, never with an ASCII-only word.
  if (std::ranges::any_of(text.words[at], [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    std::array<std::string_view, LONGEST_SPOKEN_PHRASE + 1> spans{};
    for (std::size_t w = at; w < end; ++w) spans[w - at] = letters_span(text.words[w]);
    if (const auto found = urdu_mark_at(std::span(spans).first(end - at), 0, previous)) return found;
  }
  return english_mark_at(text.folded.subspan(at, end - at), 0, previous);
}

// The spoken phrase that ends right before `end`: its mark and its first word.
struct SpokenMarkBefore {
  std::string_view mark;
  std::size_t start;
};

std::optional<SpokenMarkBefore> spoken_mark_before(const FillerWords& text, std::size_t end) {
  for (std::size_t length = 1; length <= LONGEST_SPOKEN_PHRASE && length <= end; ++length) {
    const auto found = spoken_mark_at(text, end - length);
    if (found && found->words == length) return SpokenMarkBefore{found->mark, end - length};
  }
  return std::nullopt;
}

// True when the `length` words at `at` stand apart from the sentence on both
// sides: at an edge of the text, after or with a closing mark, or next to a
// word that is only marks ("—").
bool is_set_off(const FillerWords& text, std::size_t at, std::size_t length) {
  const auto after = at + length;
  const bool opens = at == 0 || ends_with_mark(text.words[at - 1], SETTING_OFF_MARKS) || text.folded[at - 1].empty();
  if (!opens) {
    const auto spoken = spoken_mark_before(text, at);
    if (!spoken || !table_holds(SETTING_OFF_MARKS, spoken->mark)) return false;
  }
  if (after == text.words.size() || ends_with_mark(text.words[after - 1], SETTING_OFF_MARKS) ||
      text.folded[after].empty()) {
    return true;
  }
  const auto spoken = spoken_mark_at(text, after);
  return spoken && table_holds(SETTING_OFF_MARKS, spoken->mark);
}

// A filler that may go at `at`: always a hesitation, or a word of its own set off as one.
bool may_drop_filler(const FillerWords& text, std::string_view filler, std::size_t at) {
  if (!table_holds(SET_OFF_ONLY_FILLERS, filler)) return true;
  return !text.hesitations_only && is_set_off(text, at, phrase_word_count(filler));
}

// The number of words of the filler that goes at `at`; 0 when none goes there.
std::size_t filler_length_at(const FillerWords& text, std::size_t at) {
  const auto phrase = first_matching_phrase(FILLER_PHRASES, text.folded, at);
  if (phrase && may_drop_filler(text, *phrase, at)) return phrase_word_count(*phrase);
  const auto& folded = text.folded[at];
  if (folded == MEANING_WORD) return at == 0 || text.folded[at - 1] != MY_WORD ? 1 : 0;
  return table_holds(FILLER_WORDS, folded) && may_drop_filler(text, folded, at) ? 1 : 0;
}

// Removes the commas, written or spoken, that end the output before a filler at `at`.
void strip_commas_before(const FillerWords& text, std::size_t at, std::vector<std::string_view>& out) {
  strip_trailing_commas(out);
  // A spoken comma goes only while it is still the output's last word.
  while (!out.empty() && at > 0 && out.back().data() == text.words[at - 1].data()) {
    const auto spoken = spoken_mark_before(text, at);
    if (!spoken || !table_holds(COMMA_MARKS, spoken->mark)) return;
    const auto length = at - spoken->start;
    if (out.size() < length || out[out.size() - length].data() != text.words[spoken->start].data()) return;
    out.resize(out.size() - length);
    strip_trailing_commas(out);
    at = spoken->start;
  }
}

// True when the output, which ends before the word at `at`, ends a sentence.
bool sentence_closed(const FillerWords& text, std::size_t at, const std::vector<std::string_view>& out) {
  if (ends_with_mark(out.back(), CLOSING_MARKS)) return true;
  if (at == 0 || out.back().data() != text.words[at - 1].data()) return false;
  const auto spoken = spoken_mark_before(text, at);
  return spoken && table_holds(CLOSING_MARKS, spoken->mark);
}

// Drops the filler of `length` words at `at` with the marks that set it off:
// the commas before it and the mark after it, except that a mark closing the
// sentence stays on the word before. Gives where the walk goes on.
std::size_t drop_filler(const FillerWords& text, std::size_t at, std::size_t length,
                        std::vector<std::string_view>& out) {
  // Spoken marks go only with a filler that they were judged to set off.
  const auto set_off_only = first_matching_phrase(SET_OFF_ONLY_FILLERS, text.folded, at);
  const bool spoken_marks_go = set_off_only && phrase_word_count(*set_off_only) == length;
  if (spoken_marks_go) {
    strip_commas_before(text, at, out);
  } else {
    strip_trailing_commas(out);
  }
  const auto after = at + length;
  const auto sentence_open = [&] { return !out.empty() && !sentence_closed(text, at, out); };
  if (const auto closing = closing_marks_of(text.words[after - 1]); !closing.empty()) {
    // The mark stands as a word of its own until the spacing step puts it in place.
    if (sentence_open()) out.push_back(closing);
    return after;
  }
  const auto spoken = spoken_marks_go ? spoken_mark_at(text, after) : std::nullopt;
  if (!spoken) return after;
  if (table_holds(CLOSING_MARKS, spoken->mark)) return sentence_open() ? after : after + spoken->words;
  return table_holds(SETTING_OFF_MARKS, spoken->mark) ? after + spoken->words : after;
}

// The words left once the fillers are gone, marks as words of their own.
std::vector<std::string_view> words_without_fillers(const FillerWords& text) {
  std::vector<std::string_view> out;
  out.reserve(text.words.size());
  for (std::size_t i = 0; i < text.words.size();) {
    if (const auto length = filler_length_at(text, i); length > 0) {
      i = drop_filler(text, i, length, out);
    } else {
      out.push_back(text.words[i]);
      ++i;
    }
  }
  return out;
}

bool holds_a_word(std::span<const std::string_view> words) {
  return std::ranges::any_of(words, [](std::string_view word) { return !fold_to_lowercase_alnum(word).empty(); });
}

}  // namespace

std::string remove_fillers(std::string_view text, bool spoken_punctuation_follows) {
  const auto words = split_words(text);
  const auto folded = fold_words(words);
  FillerWords filler_words{words, folded, spoken_punctuation_follows};
  if (const auto kept = words_without_fillers(filler_words); holds_a_word(kept)) return join_with_spaces(kept);
  // Nothing but fillers: the words of their own among them were what was
  // meant ("sorry."), hesitations alone never are.
  filler_words.hesitations_only = true;
  const auto kept = words_without_fillers(filler_words);
  if (holds_a_word(kept)) return join_with_spaces(kept);
  return holds_a_word(words) ? std::string() : std::string(text);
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
    const auto previous = out.empty() ? std::string_view() : out.back();
    auto found = urdu_mark_at(spans, i, previous);
    if (!found) found = english_mark_at(folded, i, previous);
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
