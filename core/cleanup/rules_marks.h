#pragma once
// The finishing steps of the rules pass (weekday and month capitals, spacing
// around punctuation, sentence capitals) and the two mark normalisations that
// the clean-up applies to every finished text. All are pure text functions.

#include <optional>
#include <string>
#include <string_view>

namespace sprelo {

// The word with its first letter upper-cased when it is a weekday or month
// name; "march", "may" and "august" only next to a date ("in may", "may 5th",
// "5 may"). `previous` and `next` are the neighbouring words, none at the ends.
std::string capitalize_date_words(std::string_view word, std::optional<std::string_view> previous,
                                  std::optional<std::string_view> next);

// True when the folded word is ASCII digits, optionally followed by one of
// "st", "nd", "rd", "th": "5,", "21st", "1,000" yes; "5pm", "fifth" no.
bool is_number_or_ordinal(std::string_view word);

// Every run of en dashes, em dashes and horizontal bars (with the spaces
// around it) becomes ", " ("، " after Arabic script, a single space after a
// punctuation mark); a run that opens or closes the text disappears.
std::string replace_typographic_dashes(std::string_view text);

// Full-width and ideographic punctuation written in the script of the last
// Latin, Arabic, Devanagari or Bengali letter before it: "سلام，" gives "سلام،".
std::string normalize_fullwidth_punctuation(std::string_view text);

// The rules pass's weekday and month capitals over the whole text.
std::string capitalize_date_names(std::string_view text);

// No space before a punctuation mark, no doubled comma, no space next to a newline.
std::string tighten_punctuation_spacing(std::string_view text);

// Leading separators and surrounding whitespace trimmed, and the first letter
// of the text and of every sentence upper-cased.
std::string trim_and_capitalize_sentences(std::string_view text);

}  // namespace sprelo
