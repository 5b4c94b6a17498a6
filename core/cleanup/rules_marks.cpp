/*
 * Each function is a pure string transform over UTF-8 text, read scalar by scalar through
 * Utf8Scalars, with no state shared between calls. Weekday and month names get a capital, and
 * ambiguous month names get one only beside a date word or a number. Marks are pulled onto the
 * word before them, and doubled commas and spaces at line breaks are collapsed. Leading
 * punctuation is trimmed and each sentence start capitalized. Runs of typographic dashes become a
 * comma or a space, and full-width or ideographic marks take the form of the script of the last
 * letter seen.
 */
#include "core/cleanup/rules_marks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/cleanup/rules_tables.h"
#include "core/text/phrases.h"
#include "core/text/unicode.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

// Marks that take no space before them, in the order they are handled:
// ",", ".", "!", "?", ";", ":", Arabic full stop, question mark and comma, danda.
constexpr std::array<std::string_view, 10> NO_SPACE_MARKS = {
    ",", ".", "!", "?", ";", ":", "\u06D4", "\u061F", "\u060C", "\u0964",
};

// After one of these a dash run becomes a single space rather than a comma.
constexpr std::u32string_view MARKS_BEFORE_DASH = U"!,.:;?\u060C\u061F\u06D4";

// En dash, em dash and horizontal bar.
bool is_typographic_dash(char32_t c) { return c == 0x2013 || c == 0x2014 || c == 0x2015; }

// The Arabic and Arabic Supplement blocks plus both Arabic presentation-form blocks.
bool is_arabic_script(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB50 && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF);
}

// None holds until the first letter, so a full-width mark before any letter takes its plain form.
enum class MarkScript : std::uint8_t { None, Latin, Arabic, Devanagari, Bengali };

// A full-width or ideographic mark with its form in each script.
struct FullwidthMark {
  char32_t mark;
  std::string_view plain;
  std::string_view after_arabic;
  std::string_view after_devanagari;
};

// Devanagari keeps the plain forms except for the full stop, which becomes the danda.
constexpr std::array<FullwidthMark, 8> FULLWIDTH_MARKS = {{
    {0x3002, ".", "\u06D4", "\u0964"},  // ideographic full stop
    {0xFF0E, ".", "\u06D4", "\u0964"},  // full-width full stop
    {0x3001, ",", "\u060C", ","},       // ideographic comma
    {0xFF0C, ",", "\u060C", ","},       // full-width comma
    {0xFF1F, "?", "\u061F", "?"},       // full-width question mark
    {0xFF1B, ";", "\u061B", ";"},       // full-width semicolon
    {0xFF01, "!", "!", "!"},            // full-width exclamation mark
    {0xFF1A, ":", ":", ":"},            // full-width colon
}};

// A linear search over the eight entries; null for any other scalar.
const FullwidthMark* find_fullwidth_mark(char32_t c) {
  for (const auto& mark : FULLWIDTH_MARKS) {
    if (mark.mark == c) return &mark;
  }
  return nullptr;
}

// The script a letter switches the full-width marks to, or none for letters of other scripts.
std::optional<MarkScript> letter_script(char32_t c) {
  // Latin covers ASCII and the Latin-1 Supplement and Latin Extended-A and -B ranges.
  if (c < 0x80 || (c >= 0x00C0 && c <= 0x024F)) return MarkScript::Latin;
  if (is_arabic_script(c)) return MarkScript::Arabic;
  if (c >= 0x0900 && c <= 0x097F) return MarkScript::Devanagari;
  if (c >= 0x0980 && c <= 0x09FF) return MarkScript::Bengali;
  return std::nullopt;
}

std::string_view fullwidth_mark_form(const FullwidthMark& mark, MarkScript script) {
  switch (script) {
    case MarkScript::Arabic:
      return mark.after_arabic;
    case MarkScript::Devanagari:
      return mark.after_devanagari;
    // These all give the plain form, so an ideographic full stop after a Bengali letter becomes
    // ".".
    case MarkScript::None:
    case MarkScript::Latin:
    case MarkScript::Bengali:
      break;
  }
  return mark.plain;
}

// The original bytes of the scalar at `at`, so characters that are not changed are copied
// unchanged.
std::string_view scalar_bytes(std::string_view text, const Utf8Scalars::iterator& at) {
  return text.substr(at.offset(), at.next_offset() - at.offset());
}

// The last scalar value of valid UTF-8 text that is not empty.
char32_t last_scalar(std::string_view text) {
  // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last scalar.
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return decode_utf8(text, start).value;
}

// Every occurrence of `from` replaced by `to`, in one left-to-right pass without overlaps.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const auto found = text.find(from, start);
    if (found == std::string_view::npos) break;
    out.append(text.substr(start, found - start));
    out.append(to);
    // Resuming after the match keeps replacements from overlapping: replacing ",," with "," in
    // ",,," gives ",,", which is why the doubled-comma step repeats until none is left.
    start = found + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string capitalize_first_letter(std::string_view word) {
  const Utf8Scalars scalars(word);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    if (!is_letter(*it)) continue;
    // Only the first scalar of the upper-case mapping is used, and an empty mapping keeps the
    // letter as it was; leading non-letters such as quotes stay in front.
    const auto upper = upper_case(*it);
    std::string out(word.substr(0, it.offset()));
    append_utf8(out, upper.empty() ? *it : upper.front());
    out.append(word.substr(it.next_offset()));
    return out;
  }
  return std::string(word);
}

// A word that is also an ordinary word counts as a month only after a date context word or a
// number, or before a number.
bool is_ambiguous_month_in_date(std::optional<std::string_view> previous, std::optional<std::string_view> next) {
  if (previous) {
    if (table_holds(DATE_CONTEXT_WORDS, fold_to_lowercase_alnum(*previous))) return true;
    if (is_number_or_ordinal(*previous)) return true;
  }
  return next && is_number_or_ordinal(*next);
}

}  // namespace

std::string capitalize_date_words(std::string_view word, std::optional<std::string_view> previous,
                                  std::optional<std::string_view> next) {
  const auto folded = fold_to_lowercase_alnum(word);
  if (table_holds(WEEKDAYS, folded)) return capitalize_first_letter(word);
  // The ambiguous table is checked before MONTHS, so a word in both is treated as ambiguous.
  if (table_holds(AMBIGUOUS_MONTHS, folded)) {
    return is_ambiguous_month_in_date(previous, next) ? capitalize_first_letter(word) : std::string(word);
  }
  if (table_holds(MONTHS, folded)) return capitalize_first_letter(word);
  return std::string(word);
}

bool is_number_or_ordinal(std::string_view word) {
  const auto folded = fold_to_lowercase_alnum(word);
  // Counts the leading digits: "12th" gives 2 digits and the ending "th", which must be in
  // ORDINAL_ENDINGS; no leading digit gives false, and digits alone give true.
  const auto digits = std::min(folded.find_first_not_of("0123456789"), folded.size());
  if (digits == 0) return false;
  const auto ending = std::string_view(folded).substr(digits);
  return ending.empty() || table_holds(ORDINAL_ENDINGS, ending);
}

std::string capitalize_date_names(std::string_view text) {
  const auto words = split_at_spaces(text);
  std::vector<std::string> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto previous = i > 0 ? std::optional(words[i - 1]) : std::nullopt;
    const auto next = i + 1 < words.size() ? std::optional(words[i + 1]) : std::nullopt;
    // Each word is judged with its raw neighbours, not with their capitalized forms.
    out.push_back(capitalize_date_words(words[i], previous, next));
  }
  return join_with_spaces(out);
}

std::string tighten_punctuation_spacing(std::string_view text) {
  std::string out(text);
  for (const auto mark : NO_SPACE_MARKS) {
    // Removes one space per occurrence, so "a  ," still keeps one space before the comma.
    out = replace_all(out, std::string(" ").append(mark), mark);
  }
  while (out.contains(",,")) out = replace_all(out, ",,", ",");
  out = replace_all(out, " \n", "\n");
  return replace_all(out, "\n ", "\n");
}

std::string trim_and_capitalize_sentences(std::string_view text) {
  // Leading spaces, commas, colons and semicolons go first; text made only of these gives the
  // empty string.
  const auto first_kept = text.find_first_not_of(" ,:;");
  if (first_kept == std::string_view::npos) return {};
  text = trim_white_space(text.substr(first_kept));

  std::string out;
  out.reserve(text.size() + 8);
  bool capitalize_next = true;
  const Utf8Scalars scalars(text);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    const char32_t c = *it;
    if (capitalize_next && is_letter(c)) {
      // Here every scalar of the upper-case mapping is appended, unlike in
      // capitalize_first_letter.
      for (const char32_t upper : upper_case(c)) append_utf8(out, upper);
      capitalize_next = false;
      continue;
    }
    out.append(scalar_bytes(text, it));
    // A newline, "!" or "?" always opens a sentence, but "." does so only before whitespace or the
    // end, so "3.5" keeps its "5" untouched.
    if (c == U'\n' || c == U'!' || c == U'?') {
      capitalize_next = true;
    } else if (c == U'.') {
      auto next = it;
      ++next;
      capitalize_next = next == scalars.end() || is_white_space(*next);
    } else if (!is_white_space(c)) {
      capitalize_next = false;
    }
  }
  return out;
}

std::string replace_typographic_dashes(std::string_view text) {
  const Utf8Scalars scalars(text);
  std::string out;
  out.reserve(text.size());
  for (auto it = scalars.begin(); it != scalars.end();) {
    if (!is_typographic_dash(*it)) {
      out.append(scalar_bytes(text, it));
      ++it;
      continue;
    }
    while (out.ends_with(' ')) out.pop_back();
    while (it != scalars.end() && (*it == U' ' || is_typographic_dash(*it))) ++it;
    // A dash run at the start or end of the text leaves nothing behind, because the spaces before
    // it are already gone. Otherwise "wait — then" gives "wait, then", and "done. — next" gives
    // "done. next".
    if (out.empty() || it == scalars.end()) continue;
    const char32_t before = last_scalar(out);
    if (MARKS_BEFORE_DASH.contains(before)) {
      out.push_back(' ');
    } else if (is_arabic_script(before)) {
      out.append("\u060C ");
    } else {
      out.append(", ");
    }
  }
  return out;
}

std::string normalize_fullwidth_punctuation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each letter sets the script for the marks that follow it, while letters of other scripts keep
  // the previous one and digits never change it; "سلام。" gives "سلام۔".
  MarkScript script = MarkScript::None;
  const Utf8Scalars scalars(text);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    const char32_t c = *it;
    if (const auto* mark = find_fullwidth_mark(c)) {
      out.append(fullwidth_mark_form(*mark, script));
      continue;
    }
    if (is_letter(c)) script = letter_script(c).value_or(script);
    out.append(scalar_bytes(text, it));
  }
  return out;
}

}  // namespace sprelo
