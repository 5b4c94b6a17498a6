#pragma once
// Urdu number words in Urdu script written with digits: units, hundreds, the
// scale words, clock phrases, decimals and the first of the month. Pure
// functions of UTF-8 text, safe on any thread; words compare letter for letter
// once the number punctuation at their ends is split off, and no phrase runs
// across a line break.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/cleanup/urdu_num_tables.h"

namespace sprelo {

// One word split into its leading and trailing number punctuation and the core
// between them; prefix + core + suffix is the word. Number punctuation is
// ! " ( ) , . : ; ? and the Arabic full stop and comma.
struct WordParts {
  std::string_view prefix;
  std::string_view core;
  std::string_view suffix;
};

WordParts split_word_punctuation(std::string_view word);

// The value of a unit word (0 to 99), or none for any other word.
std::optional<std::uint8_t> urdu_number_word_value(std::string_view word);

// A unit word, the hundred word or a scale word.
bool is_number_word(std::string_view word);

// The value of a run of number words: units add up, the hundred word multiplies
// what came before (or stands for 100 alone), a scale word multiplies its group
// (or stands for one of itself when its group is empty) and starts the next
// one; other words count for nothing. None when the value does not fit.
std::optional<std::uint64_t> number_run_value(std::span<const std::string_view> words);

// One line with its number words written as digits, its words joined with
// single spaces; a line without words comes back unchanged.
std::string convert_urdu_number_words(std::string_view line);

// `convert_urdu_number_words` on every line of the text, the newlines kept.
std::string urdu_numbers_to_digits(std::string_view text);

}  // namespace sprelo
