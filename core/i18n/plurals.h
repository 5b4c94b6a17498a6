#pragma once
// Plural categories of the interface languages. A count-dependent text is
// stored once per category, under its key followed by "." and the category's
// name, and the count picks the category by the rules of the language.

#include <cstdint>
#include <string_view>

namespace sprelo {

enum class PluralCategory : std::uint8_t { Zero, One, Two, Few, Many, Other };

// "zero", "one", "two", "few", "many" or "other": the key suffix.
std::string_view plural_category_name(PluralCategory category);

// The category of `count` in the interface language `code`: Arabic has all
// six, French counts 0 and 1 as one, every other language only 1 as one.
PluralCategory plural_category(std::string_view code, std::uint64_t count);

}  // namespace sprelo
