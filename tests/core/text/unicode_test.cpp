#include "core/text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sprelo {
namespace {

// Alphabetic is wider than the letter categories: vowel signs and harakat are
// marks (Mc/Mn) yet carry it, while the virama and plain accents do not.
TEST(Unicode, AlphabeticFollowsThePropertyNotTheLetterCategories) {
  const struct {
    char32_t c;
    bool alphabetic;
  } cases[] = {
      {U'a', true},       {U'Z', true},       {U'\u00E9', true},  {U'\u00AA', true},   // é, ª
      {U'\u093E', true},  {U'\u093F', true},  {U'\u0902', true},                       // Devanagari aa, i, anusvara
      {U'\u064E', true},  {U'\u0651', true},  {U'\u0627', true},                       // fatha, shadda, alef
      {U'\u2160', true},                                                               // Roman numeral one (Nl)
      {U'\u094D', false}, {U'\u0301', false}, {U'1', false},      {U'\u0661', false},  // virama, acute, digits
      {U'-', false},      {U' ', false},      {U'\u060C', false},                      // Arabic comma
  };
  for (const auto& c : cases) EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << static_cast<int>(c.c);
}

TEST(Unicode, WhiteSpaceIsThePropertyIncludingNoBreakAndIdeographicSpace) {
  for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\u000B', U'\u0085', U'\u00A0', U'\u2009', U'\u2028', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<int>(c);
  }
  for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'_'}) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<int>(c);
}

TEST(Unicode, NumericCategories) {
  const struct {
    char32_t c;
    NumericCategory category;
  } cases[] = {
      {U'7', NumericCategory::DecimalDigit},      {U'\u0667', NumericCategory::DecimalDigit},  // Arabic-Indic 7
      {U'\u06F7', NumericCategory::DecimalDigit}, {U'\u096D', NumericCategory::DecimalDigit},  // Urdu, Devanagari 7
      {U'\u2163', NumericCategory::LetterNumber}, {U'\u00BD', NumericCategory::OtherNumber},   // Ⅳ, ½
      {U'\u00B2', NumericCategory::OtherNumber},  {U'x', NumericCategory::None},
      {U'\u0968', NumericCategory::DecimalDigit}, {U'%', NumericCategory::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numeric_category(c.c), c.category) << std::hex << static_cast<int>(c.c);
    EXPECT_EQ(is_numeric(c.c), c.category != NumericCategory::None) << std::hex << static_cast<int>(c.c);
  }
}

TEST(Unicode, FullCaseMappingsOfTheRootLocale) {
  EXPECT_EQ(upper_case(U'\u00DF'), U"SS");
  EXPECT_EQ(upper_case(U'\u0149'), U"\u02BCN");  // ŉ
  EXPECT_EQ(lower_case(U'\u0130'), U"i\u0307");  // İ
  EXPECT_EQ(upper_case(U'i'), U"I");             // no Turkish dotted capital outside a Turkish locale
  EXPECT_EQ(upper_case(U'7'), U"7");
  EXPECT_EQ(upper_case(U'\u0628'), U"\u0628");   // Arabic has no case

  const struct {
    std::string text, lower, upper;
  } cases[] = {
      {"Hello, World", "hello, world", "HELLO, WORLD"},
      {"Straße", "straße", "STRASSE"},
      {"ÉCOLE à Paris", "école à paris", "ÉCOLE À PARIS"},
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2", "\u039F\u0394\u039F\u03A3"},  // final sigma
      {"یہ ٹھیک ہے", "یہ ٹھیک ہے", "یہ ٹھیک ہے"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lower_case(c.text), c.lower) << c.text;
    EXPECT_EQ(upper_case(c.text), c.upper) << c.text;
  }
}

TEST(Unicode, NfcComposes) {
  const struct {
    std::string text, composed;
  } cases[] = {
      {"e\u0301", "\u00E9"},
      {"caf\u00E9", "caf\u00E9"},
      {"\u212B", "\u00C5"},                       // Angstrom sign
      {"a\u0302\u0323", "\u1EAD"},                // marks reordered, then composed
      {"\u1100\u1161", "\uAC00"},                // Hangul jamo
      {"plain ascii", "plain ascii"},
      {"\u0627\u0653", "\u0622"},                 // alef + maddah
  };
  for (const auto& c : cases) EXPECT_EQ(nfc(c.text), c.composed) << c.text;
}

TEST(Unicode, DecodesUtf8AndReplacesEachMaximalInvalidSubpart) {
  const struct {
    const char* what;
    std::string text;
    std::u32string scalars;
  } cases[] = {
      {"valid", "a\u00E9\u20AC\U0001F600", U"a\u00E9\u20AC\U0001F600"},
      {"lone continuation", "\x80x", U"\uFFFDx"},
      {"overlong two bytes", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"truncated at the end", "a\xE2\x82", U"a\uFFFD"},
      {"truncated before ASCII", "\xE2\x82" "A", U"\uFFFDA"},
      {"truncated four bytes", "\xF0\x9F\x98z", U"\uFFFDz"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead", "\xF5\xFF", U"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_scalars(c.text), c.scalars) << c.what;
    EXPECT_EQ(is_valid_utf8(c.text), c.what == std::string_view("valid")) << c.what;
  }
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("written \uFFFD is valid"));
  // Whatever comes in, what goes out is valid UTF-8.
  EXPECT_EQ(lower_case("A\xFF"), "a\uFFFD");
  EXPECT_EQ(nfc("e\xCC"), "e\uFFFD");
  EXPECT_EQ(to_utf8(U"x\U0010FFFF"), "x\U0010FFFF");
  std::string out;
  append_utf8(out, static_cast<char32_t>(0xD800));
  append_utf8(out, static_cast<char32_t>(0x110000));
  EXPECT_EQ(out, "\uFFFD\uFFFD");
}

TEST(Unicode, IterationGivesByteOffsets) {
  const std::string text = "a\u00E9\xFF\u20AC";
  std::vector<std::size_t> offsets;
  std::u32string values;
  const Utf8Scalars scalars(text);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    offsets.push_back(it.offset());
    values.push_back(*it);
  }
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 3, 4}));
  EXPECT_EQ(values, U"a\u00E9\uFFFD\u20AC");
  EXPECT_EQ(Utf8Scalars("").begin(), Utf8Scalars("").end());
}

}  // namespace
}  // namespace sprelo
