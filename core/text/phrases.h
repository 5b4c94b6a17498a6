#pragma once
// How the word tables of the clean-up (markers, fillers, spoken punctuation,
// custom words) are matched against a text's words. A phrase holds words
// separated by single spaces; it matches at a position when the next words'
// forms equal its words, and the first matching phrase in table order wins,
// never the longest.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <optional>
#include <ranges>
#include <span>
#include <string_view>

namespace sprelo {

// A list of word forms (folded forms, letter spans) indexed like the words they came from.
template <typename Forms>
concept WordForms = std::ranges::random_access_range<Forms> && std::ranges::sized_range<Forms> &&
                    std::convertible_to<std::ranges::range_reference_t<Forms>, std::string_view>;

// The number of words of a phrase: one more than its spaces.
inline std::size_t phrase_word_count(std::string_view phrase) {
  return static_cast<std::size_t>(std::ranges::count(phrase, ' ')) + 1;
}

// True when the forms from `at` on exist for every word of `phrase` and, joined
// with single spaces, equal it. Forms never hold a space, so comparing word by
// word is the same comparison without building the joined text.
template <WordForms Forms>
bool phrase_matches_at(const Forms& forms, std::size_t at, std::string_view phrase) {
  const auto count = std::ranges::size(forms);
  std::size_t index = at;
  std::size_t start = 0;
  while (true) {
    const auto space = phrase.find(' ', start);
    const auto word = phrase.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    if (index >= count || std::string_view(forms[index]) != word) return false;
    ++index;
    if (space == std::string_view::npos) return true;
    start = space + 1;
  }
}

// True when `word` is one of the single words of `table`.
inline bool table_holds(std::span<const std::string_view> table, std::string_view word) {
  return std::ranges::find(table, word) != table.end();
}

// The first phrase of `table` that matches at `at`, or none.
template <WordForms Forms>
std::optional<std::string_view> first_matching_phrase(std::span<const std::string_view> table, const Forms& forms,
                                                      std::size_t at) {
  for (const auto phrase : table) {
    if (phrase_matches_at(forms, at, phrase)) return phrase;
  }
  return std::nullopt;
}

}  // namespace sprelo
