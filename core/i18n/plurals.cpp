/*
 * Maps a count to a plural category by interface language code, and each category to the key
 * suffix under which a table stores that form.
 */
#include "core/i18n/plurals.h"

namespace sprelo {

std::string_view plural_category_name(PluralCategory category) {
  switch (category) {
    case PluralCategory::Zero:
      return "zero";
    case PluralCategory::One:
      return "one";
    case PluralCategory::Two:
      return "two";
    case PluralCategory::Few:
      return "few";
    case PluralCategory::Many:
      return "many";
    case PluralCategory::Other:
      return "other";
  }
  // Reached only by a value outside the enumerators, which then gets the same suffix that
  // translate_count falls back to.
  return "other";
}

PluralCategory plural_category(std::string_view code, std::uint64_t count) {
  if (code == "ar") {
    if (count == 0) return PluralCategory::Zero;
    if (count == 1) return PluralCategory::One;
    if (count == 2) return PluralCategory::Two;
    // Counts above 2 go by their last two digits. 105 gives 5, so Few; 111 gives 11, so Many; 102
    // gives 2 and 200 gives 0, both Other.
    const std::uint64_t last_two_digits = count % 100;
    if (last_two_digits >= 3 && last_two_digits <= 10) return PluralCategory::Few;
    if (last_two_digits >= 11) return PluralCategory::Many;
    return PluralCategory::Other;
  }
  if (code == "fr") return count <= 1 ? PluralCategory::One : PluralCategory::Other;
  return count == 1 ? PluralCategory::One : PluralCategory::Other;
}

}  // namespace sprelo
