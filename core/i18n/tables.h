#pragma once
// The translation tables of the interface languages, each a map from dotted
// key to text. Spanish, French and Arabic are flat JSON documents compiled into
// the program; the pseudo-locale "qps" is generated from the English texts of
// the catalog, so it always holds every key.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/i18n/plurals.h"

namespace sprelo {

// Hashes keys as text so that a lookup by string_view needs no copy.
struct UiKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using UiTexts = std::unordered_map<std::string, std::string, UiKeyHash, std::equal_to<>>;

// A flat JSON object whose members are all texts, as a map; none when the
// text is not such an object (malformed JSON, a member that is not a text).
std::optional<UiTexts> parse_ui_table(std::string_view json);

// The table of an interface language: "ar", "es" and "fr" parsed from their
// embedded documents, "qps" generated. None for "en" (which has no table), for
// any other code and for an embedded document that does not parse.
std::optional<UiTexts> load_ui_table(std::string_view code);

// The plural forms that the table of `code` carries for a count-dependent key:
// all six in Arabic; one, many and other in Spanish and French; one and other
// in the pseudo-locale.
std::span<const PluralCategory> table_plural_forms(std::string_view code);

// The pseudo-locale form of an English text: ASCII letters replaced by accented
// look-alikes (placeholders kept as written), padded with middle dots and
// wrapped as "[!! ... ··· !!]", so clipped or untranslated text stands out.
std::string pseudo_localize(std::string_view english);

}  // namespace sprelo
