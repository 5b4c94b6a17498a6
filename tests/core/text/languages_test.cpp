#include "core/text/languages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sprelo {
namespace {

TEST(Languages, CodesAndStoredNamesRoundTrip) {
  for (Language language : ALL_LANGUAGES) {
    EXPECT_EQ(language_from_code(language_code(language)), language);
    EXPECT_EQ(language_from_english_name(language_english_name(language)), language);
  }
  EXPECT_EQ(language_from_code("bn"), Language::Bengali);
  for (const char* code : {"EN", "eng", "", "e", "en "}) EXPECT_EQ(language_from_code(code), std::nullopt) << code;
}

TEST(Languages, OnlyBengaliIsNotOffered) {
  for (Language language : ALL_LANGUAGES) {
    EXPECT_EQ(is_offered_language(language), language != Language::Bengali) << language_code(language);
  }
}

TEST(Languages, SortingAndScriptsFollowDeclarationOrderWithoutRepeats) {
  const std::vector<Language> urdu_english_arabic_french = {Language::Urdu, Language::English, Language::Arabic,
                                                            Language::French};
  EXPECT_EQ(language_scripts(urdu_english_arabic_french), (std::vector<Script>{Script::Latin, Script::Arabic}));
  EXPECT_EQ(sort_languages(urdu_english_arabic_french),
            (std::vector<Language>{Language::English, Language::French, Language::Arabic, Language::Urdu}));
  const std::vector<Language> urdu_twice = {Language::Urdu, Language::Urdu};
  EXPECT_EQ(sort_languages(urdu_twice), std::vector<Language>{Language::Urdu});
  const std::vector<Language> bengali_hindi = {Language::Bengali, Language::Hindi};
  EXPECT_EQ(language_scripts(bengali_hindi), (std::vector<Script>{Script::Devanagari, Script::Bengali}));
  EXPECT_TRUE(sort_languages({}).empty());
  EXPECT_TRUE(language_scripts({}).empty());

  EXPECT_TRUE(languages_use_script(urdu_english_arabic_french, Script::Arabic));
  EXPECT_FALSE(languages_use_script(urdu_english_arabic_french, Script::Devanagari));
  EXPECT_FALSE(languages_use_script({}, Script::Latin));
}

TEST(Languages, CountsLettersByScript) {
  const struct {
    const char* what;
    std::string text;
    ScriptCounts counts;
  } cases[] = {
      {"English, Arabic and digits", "Hello \u0645\u0631\u062D\u0628\u0627 123", {.latin = 5, .arabic = 5}},
      {"accented Latin and Greek", "\u00E9\u00DF \u03A9", {.latin = 2, .other = 1}},
      // Vowel signs and harakat carry the Alphabetic property; the virama does not.
      {"Hindi with a virama", "\u0928\u092E\u0938\u094D\u0924\u0947", {.devanagari = 5}},
      {"Arabic with harakat", "\u0645\u064E\u0631\u0652\u062D\u064E\u0628\u064B\u0627", {.arabic = 9}},
      {"Bengali", "\u09AC\u09BE\u0982\u09B2\u09BE", {.bengali = 5}},
      {"Urdu full stop and Arabic-Indic digits", "\u0627\u0631\u062F\u0648\u06D4 \u0661\u0662", {.arabic = 4}},
      {"presentation forms", "\uFEFB\uFB56", {.arabic = 2}},
      {"ordinal indicators and CJK", "\u00AA\u00BA \u4E2D\u6587", {.other = 4}},
      {"no letters", "-- 42 !? \u00A0", {}},
      {"invalid bytes are not letters", "a\xFF" "b", {.latin = 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(count_script_letters(c.text), c.counts) << c.what;
}

}  // namespace
}  // namespace sprelo
