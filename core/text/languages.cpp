#include "core/text/languages.h"

#include <algorithm>

#include "core/text/unicode.h"

namespace sprelo {
namespace {

struct LanguageFacts {
  std::string_view code;
  std::string_view english_name;
  Script script;
};

constexpr std::array<LanguageFacts, ALL_LANGUAGES.size()> FACTS = {{
    {"en", "English", Script::Latin},
    {"es", "Spanish", Script::Latin},
    {"fr", "French", Script::Latin},
    {"ar", "Arabic", Script::Arabic},
    {"hi", "Hindi", Script::Devanagari},
    {"ur", "Urdu", Script::Arabic},
    {"bn", "Bengali", Script::Bengali},
}};

const LanguageFacts& facts_of(Language language) { return FACTS[static_cast<std::size_t>(language)]; }

template <typename T>
std::vector<T> sorted_unique(std::vector<T> values) {
  std::ranges::sort(values);
  const auto repeated = std::ranges::unique(values);
  values.erase(repeated.begin(), repeated.end());
  return values;
}

bool in_range(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

bool is_ascii_letter(char32_t c) { return in_range(c, U'A', U'Z') || in_range(c, U'a', U'z'); }

bool is_arabic_script(char32_t c) {
  return in_range(c, 0x0600, 0x06FF) || in_range(c, 0x0750, 0x077F) || in_range(c, 0xFB50, 0xFDFF) ||
         in_range(c, 0xFE70, 0xFEFF);
}

}  // namespace

std::string_view language_code(Language language) { return facts_of(language).code; }

std::string_view language_english_name(Language language) { return facts_of(language).english_name; }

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

bool is_offered_language(Language language) { return language != Language::Bengali; }

std::vector<Language> sort_languages(std::span<const Language> languages) {
  return sorted_unique(std::vector<Language>(languages.begin(), languages.end()));
}

Script language_script(Language language) { return facts_of(language).script; }

std::vector<Script> language_scripts(std::span<const Language> languages) {
  std::vector<Script> scripts;
  for (Language language : languages) scripts.push_back(language_script(language));
  return sorted_unique(std::move(scripts));
}

bool languages_use_script(std::span<const Language> languages, Script script) {
  return std::ranges::any_of(languages, [&](Language language) { return language_script(language) == script; });
}

ScriptCounts count_script_letters(std::string_view text) {
  ScriptCounts counts;
  for (char32_t c : Utf8Scalars(text)) {
    const bool ascii_letter = is_ascii_letter(c);
    if (!ascii_letter && !(c >= 0xAA && is_alphabetic(c))) continue;
    if (ascii_letter || in_range(c, 0x00C0, 0x024F)) {
      ++counts.latin;
    } else if (is_arabic_script(c)) {
      ++counts.arabic;
    } else if (in_range(c, 0x0980, 0x09FF)) {
      ++counts.bengali;
    } else if (in_range(c, 0x0900, 0x097F)) {
      ++counts.devanagari;
    } else {
      ++counts.other;
    }
  }
  return counts;
}

}  // namespace sprelo
