#pragma once
// The dictation languages and the scripts they are written in. A Language is
// stored in settings by its English name ("English", "Urdu") and passed to the
// speech model by its two-letter code; the declaration orders of Language and
// Script are the sort orders wherever they are listed. Everything here is pure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sprelo {

enum class Language : std::uint8_t { English, Spanish, French, Arabic, Hindi, Urdu, Bengali };

inline constexpr std::array<Language, 7> ALL_LANGUAGES = {
    Language::English, Language::Spanish, Language::French, Language::Arabic,
    Language::Hindi,   Language::Urdu,    Language::Bengali,
};

// The two-letter code: "en", "es", "fr", "ar", "hi", "ur", "bn".
std::string_view language_code(Language language);

// The English name, which is also the stored form: "English", ..., "Bengali".
std::string_view language_english_name(Language language);

// The language whose code is exactly `code` (lower case), or none.
std::optional<Language> language_from_code(std::string_view code);

// The language whose English name is exactly `name`, or none.
std::optional<Language> language_from_english_name(std::string_view name);

// False only for Bengali, which has a code, a name and a script but is not
// offered as a dictation language.
bool is_offered_language(Language language);

// The languages sorted in declaration order, each at most once.
std::vector<Language> sort_languages(std::span<const Language> languages);

enum class Script : std::uint8_t { Latin, Arabic, Devanagari, Bengali };

// The script a language is written in: Latin for English, Spanish and French,
// Arabic for Arabic and Urdu, Devanagari for Hindi, Bengali for Bengali.
Script language_script(Language language);

// The scripts of the languages, sorted in declaration order, each at most once.
std::vector<Script> language_scripts(std::span<const Language> languages);

// True when any of the languages is written in `script`.
bool languages_use_script(std::span<const Language> languages, Script script);

// Letter counts of a text by script. Only letters count (ASCII letters and
// characters with the Unicode Alphabetic property), each exactly once.
struct ScriptCounts {
  std::uint64_t latin = 0;
  std::uint64_t arabic = 0;
  std::uint64_t devanagari = 0;
  std::uint64_t bengali = 0;
  std::uint64_t other = 0;

  bool operator==(const ScriptCounts&) const = default;
};

// Counts the letters of UTF-8 text by script: Latin is ASCII and U+00C0..U+024F;
// Arabic the Arabic, Arabic Supplement and Arabic presentation-form blocks;
// Devanagari and Bengali their blocks; every other letter counts as other.
ScriptCounts count_script_letters(std::string_view text);

}  // namespace sprelo
