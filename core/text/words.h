#pragma once
// The word forms that the clean-up compares dictated words through: the
// folded form, the letter and digit spans, whitespace collapsing, punctuation
// removal, and the split and join of space-separated words. All are pure
// functions of UTF-8 text; a span is a slice of the word it was given.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sprelo {

// A letter (ASCII letter or Unicode Alphabetic) or a digit (ASCII digit or one
// of the numeric categories Nd, Nl, No).
bool is_letter_or_digit(char32_t c);

// An ASCII letter or a character with the Unicode Alphabetic property.
bool is_letter(char32_t c);

// The text without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

// The text split at every run of Unicode White_Space, the non-empty pieces
// joined with single spaces; nothing remains at either end. An invalid UTF-8
// sequence comes out as U+FFFD.
std::string collapse_whitespace(std::string_view text);

// The word without every character that is neither a letter nor a digit, then
// lower-cased with the full Unicode mapping: "No," gives "no", "—" gives "".
std::string fold_to_lowercase_alnum(std::string_view word);

// The folded forms of `words`, in order.
std::vector<std::string> fold_words(std::span<const std::string_view> words);

// The word with non-letters trimmed from both ends, where digits and the
// combining marks of Latin, Arabic and Devanagari count as letters too; inner
// characters and case stay: "«کاما»" gives "کاما".
std::string_view letters_span(std::string_view word);

// From the first ASCII digit of the word to its last, both included; empty
// when the word holds none: "(5.30pm)" gives "5.30".
std::string_view digit_span(std::string_view word);

// The text without the ASCII, Arabic, Devanagari, dash, ellipsis, ideographic
// and full-width punctuation marks, typographic quotes and apostrophes,
// guillemets and inverted marks; nothing takes their place.
std::string remove_punctuation(std::string_view text);

// The pieces of `text` between single spaces (U+0020), empty pieces included.
std::vector<std::string_view> split_at_spaces(std::string_view text);

// The non-empty pieces of `text` between spaces.
std::vector<std::string_view> split_words(std::string_view text);

// The words joined with single spaces.
std::string join_with_spaces(std::span<const std::string_view> words);
std::string join_with_spaces(std::span<const std::string> words);

}  // namespace sprelo
