#include "core/cleanup/rules_times.h"

#include <algorithm>
#include <charconv>
#include <format>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/cleanup/rules.h"
#include "core/cleanup/rules_tables.h"
#include "core/text/phrases.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view leading_digits(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && is_ascii_digit(text[end])) ++end;
  return text.substr(0, end);
}

unsigned digits_value(std::string_view digits) {
  unsigned value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

bool is_hours(std::string_view text) {
  return !text.empty() && text.size() <= 2 && leading_digits(text).size() == text.size() && digits_value(text) <= 23;
}

bool is_minutes(std::string_view digits) { return digits.size() == 2 && digits_value(digits) <= 59; }

std::string time_form(std::string_view hours, std::string_view minutes, std::string_view rest) {
  return std::format("{}:{}{}", hours, minutes, rest);
}

// The word as a clock time, or none when it is not one. `separator` splits
// hours from minutes; `bare_numbers` also lets a bare "930" or "1430" count.
std::optional<std::string> clock_time(std::string_view word, char separator, bool bare_numbers) {
  const auto at = word.find(separator);
  if (at != std::string_view::npos && at > 0) {
    const auto hours = word.substr(0, at);
    const auto after = word.substr(at + 1);
    const auto minutes = leading_digits(after);
    if (is_hours(hours) && is_minutes(minutes)) {
      const auto rest = after.substr(minutes.size());
      // "12/25/2024" and "12.05.2024" are dates with a year, not times.
      if (rest.size() >= 2 && rest[0] == separator && is_ascii_digit(rest[1])) return std::nullopt;
      return time_form(hours, minutes, rest);
    }
  }
  if (!bare_numbers) return std::nullopt;
  const auto digits = leading_digits(word);
  if (digits.size() != 3 && digits.size() != 4) return std::nullopt;
  const auto hours = digits.substr(0, digits.size() - 2);
  const auto minutes = digits.substr(digits.size() - 2);
  if (!is_hours(hours) || !is_minutes(minutes)) return std::nullopt;
  return time_form(hours, minutes, word.substr(digits.size()));
}

// After "at" a bare number is a time only where am/pm follows it or its
// clause ends: "at 930pm", "at 1430," and "at 1430" closing the text, but
// not "at 100 degrees" or "at 500 euros each".
bool bare_number_ends_clause(std::string_view word, bool last_word) {
  const auto rest = word.substr(leading_digits(word).size());
  if (rest.empty()) return last_word;
  const auto folded_rest = fold_to_lowercase_alnum(rest);
  if (table_holds(MERIDIEM_WORDS, folded_rest)) return true;
  return folded_rest.empty() && std::string_view(",.!?").contains(rest.front());
}

bool starts_with_any(std::string_view text, std::span<const std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return text.starts_with(prefix); });
}

bool ends_with_any(std::string_view text, std::span<const std::string_view> suffixes) {
  return std::ranges::any_of(suffixes, [&](std::string_view suffix) { return text.ends_with(suffix); });
}

bool ends_sentence(std::string_view word) {
  return word.ends_with('.') || word.ends_with('?') || word.ends_with('!');
}

// The word at `at` closes its clause: the text ends there, or a mark does,
// attached to the word ("each,", "per…") or standing alone after it ("per —").
bool closes_clause(std::span<const std::string_view> words, std::span<const std::string> folded, std::size_t at) {
  if (at + 1 == words.size() || ends_with_any(words[at], CLAUSE_CLOSING_MARKS)) return true;
  return folded[at + 1].empty() && starts_with_any(words[at + 1], CLAUSE_CLOSING_MARKS);
}

// "per" before a unit or count ("per kilo", "per person", "per 100") is a
// rate, and so is a "per" with no word after it ("sold at 2.50 per.", "per,");
// before an article or a possessive ("per the invite") it is not.
bool rate_per_at(std::span<const std::string_view> words, std::span<const std::string> folded, std::size_t at) {
  if (folded[at] != PER_WORD) return false;
  if (closes_clause(words, folded, at)) return true;
  return !folded[at + 1].empty() && !table_holds(NOT_A_RATE_AFTER_PER, folded[at + 1]);
}

// The word at `at` makes the number before it an amount: a percent sign or
// word ("%", "per cent", "pc"), a currency sign or word ("€", "euros"), or a
// price word ("apiece", "per" before a unit, "each" where it closes the clause).
bool amount_word_at(std::span<const std::string_view> words, std::span<const std::string> folded, std::size_t at) {
  if (at >= words.size()) return false;
  if (starts_with_any(words[at], PERCENT_SIGNS) || starts_with_any(words[at], CURRENCY_SIGNS)) return true;
  if (first_matching_phrase(PERCENT_WORDS, folded, at) || table_holds(CURRENCY_WORDS, folded[at]) ||
      table_holds(PRICE_WORDS, folded[at]) || rate_per_at(words, folded, at)) {
    return true;
  }
  return folded[at] == EACH_WORD && closes_clause(words, folded, at);
}

// A number that is an amount rather than a time: a percentage ("1.25%",
// "1.25 percent", "5.30 per cent", "5.30pc", "5.30٪"), or a price with a
// currency sign or word before or after it ("$9.30", "€ 5.30", "12.50€",
// "12.50 euros") or a price word after it ("1.50 apiece", "1.50 each").
bool is_amount(std::span<const std::string_view> words, std::span<const std::string> folded, std::size_t i) {
  const auto word = words[i];
  const auto first_digit = word.find_first_of("0123456789");
  if (first_digit == std::string_view::npos) return false;
  const auto after = word.substr(word.find_last_of("0123456789") + 1);
  if (starts_with_any(after, PERCENT_SIGNS) || starts_with_any(after, CURRENCY_SIGNS)) return true;
  if (after.empty()) {
    if (amount_word_at(words, folded, i + 1)) return true;
  } else {
    const auto folded_after = fold_to_lowercase_alnum(after);
    if (table_holds(PERCENT_WORDS, folded_after) || table_holds(CURRENCY_WORDS, folded_after)) return true;
  }
  if (i > 0 && table_holds(CURRENCY_WORDS, folded[i - 1])) return true;
  const auto before = first_digit > 0 ? word.substr(0, first_digit) : i > 0 ? words[i - 1] : std::string_view();
  return ends_with_any(before, CURRENCY_SIGNS);
}

// A number as dictated: its digit span holds only digits, ",", "." and ":".
bool is_numeral(std::string_view word) {
  const auto digits = digit_span(word);
  return !digits.empty() && digits.find_first_not_of("0123456789,.:") == std::string_view::npos;
}

// Where the walk goes on when the number at `first` is corrected across an
// Urdu marker; the words kept (up to the second number) are put into `out`.
std::optional<std::size_t> correct_number(std::span<const std::string_view> words,
                                          std::span<const std::string> folded, std::size_t first,
                                          std::vector<std::string_view>& out) {
  const auto n = words.size();
  for (std::size_t units = 0; units <= 2 && first + 1 + units <= n; ++units) {
    const auto marker_at = first + 1 + units;
    const auto marker = first_matching_phrase(URDU_CORRECTION_MARKERS, folded, marker_at);
    if (!marker) continue;
    const auto after_marker = marker_at + phrase_word_count(*marker);
    const std::size_t most_between = *marker == URDU_BARE_NO_MARKER ? 0 : 2;
    for (std::size_t between = 0; between <= most_between; ++between) {
      const auto second = after_marker + between;
      if (second >= n || !is_numeral(words[second])) continue;
      bool same_units = true;
      for (std::size_t u = 1; u <= units && same_units; ++u) {
        same_units = second + u < n && !folded[first + u].empty() && folded[first + u] == folded[second + u];
      }
      if (!same_units) continue;
      strip_trailing_commas(out);
      out.insert(out.end(), words.begin() + static_cast<std::ptrdiff_t>(after_marker),
                 words.begin() + static_cast<std::ptrdiff_t>(second + 1));
      return second + 1;
    }
  }
  return std::nullopt;
}

bool is_date_word(std::string_view folded) {
  return table_holds(WEEKDAYS, folded) || table_holds(MONTHS, folded) || table_holds(RELATIVE_DAYS, folded);
}

bool same_kind_folded(std::string_view first, std::string_view second) {
  if (first == second) return false;
  for (const std::span<const std::string_view> kind : {std::span<const std::string_view>(WEEKDAYS),
                                                      std::span<const std::string_view>(MONTHS),
                                                      std::span<const std::string_view>(RELATIVE_DAYS)}) {
    if (table_holds(kind, first) && table_holds(kind, second)) return true;
  }
  return false;
}

// The word at `i` as a clock time by its own neighbours, or none.
std::optional<std::string> time_of_word(std::span<const std::string_view> words, std::span<const std::string> folded,
                                        std::size_t i) {
  const bool before_meridiem = i + 1 < words.size() && table_holds(MERIDIEM_WORDS, folded[i + 1]);
  const bool after_context = i > 0 && table_holds(TIME_CONTEXT_WORDS, folded[i - 1]);
  const bool after_at = i > 0 && folded[i - 1] == "at";
  if (!(before_meridiem || after_context) || is_amount(words, folded, i)) return std::nullopt;
  const char separator = (before_meridiem || after_at) && words[i].contains('/') ? '/' : '.';
  const bool bare_numbers = before_meridiem || (after_at && bare_number_ends_clause(words[i], i + 1 == words.size()));
  return clock_time(words[i], separator, bare_numbers);
}

// What follows the digits of a dotted number ("11.45," gives ","), or none
// when the word does not start with one ("12.50" and "11.75" do).
std::optional<std::string_view> after_dotted_number(std::string_view word) {
  const auto whole = leading_digits(word);
  if (whole.empty() || whole.size() == word.size() || word[whole.size()] != '.') return std::nullopt;
  const auto fraction = leading_digits(word.substr(whole.size() + 1));
  if (fraction.empty()) return std::nullopt;
  return word.substr(whole.size() + 1 + fraction.size());
}

// The word at `at` joins the numbers either side of it into a range: "to",
// or "until" and "till" after a "from" ("from 12.50 until 11.75").
bool joins_range(std::span<const std::string> folded, std::size_t at) {
  if (folded[at] == RANGE_WORD) return true;
  return table_holds(RANGE_WORDS_AFTER_FROM, folded[at]) && at >= 2 && folded[at - 2] == RANGE_OPENING_WORD;
}

// "12.50 to 11.75": a dotted number right before a range word and a second
// dotted number.
bool is_range_start(std::span<const std::string_view> words, std::span<const std::string> folded, std::size_t i) {
  const auto after_first = after_dotted_number(words[i]);
  return after_first && after_first->empty() && joins_range(folded, i + 1) && after_dotted_number(words[i + 2]);
}

// The two ends of a range are read together: where either would be a time,
// both become times when both can be and neither is an amount ("from 9.30 to
// 11.45"); otherwise both stay numbers ("from 12.50 to 11.75").
void read_range_together(std::span<const std::string_view> words, std::span<const std::string> folded, std::size_t i,
                         std::vector<std::optional<std::string>>& times) {
  const auto last = i + 2;
  if (!times[i] && !times[last]) return;
  auto first_time = clock_time(words[i], '.', false);
  auto last_time = clock_time(words[last], '.', false);
  const bool both_times = first_time && last_time && !is_amount(words, folded, i) && !is_amount(words, folded, last);
  times[i] = both_times ? std::move(first_time) : std::nullopt;
  times[last] = both_times ? std::move(last_time) : std::nullopt;
}

}  // namespace

std::string format_clock_times(std::string_view text) {
  const auto words = split_at_spaces(text);
  const auto folded = fold_words(words);
  std::vector<std::optional<std::string>> times(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) times[i] = time_of_word(words, folded, i);
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (is_range_start(words, folded, i)) read_range_together(words, folded, i, times);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(times[i] ? std::string_view(*times[i]) : words[i]);
  }
  return out;
}

std::string drop_corrected_numbers(std::string_view text) {
  const auto words = split_words(text);
  const auto folded = fold_words(words);
  std::vector<std::string_view> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size();) {
    if (is_numeral(words[i])) {
      if (const auto resume = correct_number(words, folded, i, out)) {
        i = *resume;
        continue;
      }
    }
    out.push_back(words[i]);
    ++i;
  }
  return join_with_spaces(out);
}

std::string drop_corrected_dates(std::string_view text) {
  const auto words = split_words(text);
  const auto folded = fold_words(words);
  const auto n = words.size();
  std::vector<std::string_view> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n;) {
    if (is_date_word(folded[i])) {
      // Pass every marker that follows ("no, sorry") while a word still follows it.
      std::size_t p = i + 1;
      bool passed_marker = false;
      bool sentence_ended = ends_sentence(words[i]);
      for (bool found = true; found;) {
        found = false;
        for (const auto marker : ENGLISH_CORRECTION_MARKERS) {
          const auto length = phrase_word_count(marker);
          if (p + length >= n || !phrase_matches_at(folded, p, marker)) continue;
          for (std::size_t w = p; w < p + length; ++w) sentence_ended = sentence_ended || ends_sentence(words[w]);
          p += length;
          passed_marker = found = true;
          break;
        }
      }
      if (passed_marker && !sentence_ended) {
        if (same_kind_folded(folded[i], folded[p])) {
          i = p;
          continue;
        }
        if (table_holds(CONNECTING_WORDS, folded[p]) && p + 1 < n && same_kind_folded(folded[i], folded[p + 1])) {
          i = p + 1;
          continue;
        }
      }
    }
    out.push_back(words[i]);
    ++i;
  }
  return join_with_spaces(out);
}

bool same_kind_date_words(std::string_view first, std::string_view second) {
  return same_kind_folded(fold_to_lowercase_alnum(first), fold_to_lowercase_alnum(second));
}

}  // namespace sprelo
