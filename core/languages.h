#pragma once
// The dictation languages. A Language is stored in settings by its English
// name ("English", "Urdu") and passed to the speech model by its two-letter
// code; the declaration order is the sort order wherever languages are listed.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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

}  // namespace sprelo
