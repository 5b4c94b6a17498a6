/*
 * Maps each dictation language to its two-letter code and English name through one table indexed
 * by the enum's value. It also maps back from a code or name by exact, case-sensitive linear
 * search over ALL_LANGUAGES, returning the first match.
 */
#include "core/languages.h"

namespace sprelo {
namespace {

struct LanguageNames {
  std::string_view code;
  std::string_view english_name;
};

// Rows are read by the enum's numeric value, so they must stay in the order of the Language
// declaration. Sizing the array from ALL_LANGUAGES makes a surplus row fail to compile.
constexpr std::array<LanguageNames, ALL_LANGUAGES.size()> NAMES = {{
    {"en", "English"},
    {"es", "Spanish"},
    {"fr", "French"},
    {"ar", "Arabic"},
    {"hi", "Hindi"},
    {"ur", "Urdu"},
    {"bn", "Bengali"},
}};

const LanguageNames& names_of(Language language) {
  return NAMES[static_cast<std::size_t>(language)];
}

}  // namespace

std::string_view language_code(Language language) { return names_of(language).code; }

std::string_view language_english_name(Language language) { return names_of(language).english_name; }

// Matches exactly, so "EN" or "en-US" gives none.
std::optional<Language> language_from_code(std::string_view code) {
  for (Language language : ALL_LANGUAGES) {
    if (language_code(language) == code) return language;
  }
  return std::nullopt;
}

std::optional<Language> language_from_english_name(std::string_view name) {
  for (Language language : ALL_LANGUAGES) {
    if (language_english_name(language) == name) return language;
  }
  return std::nullopt;
}

}  // namespace sprelo
