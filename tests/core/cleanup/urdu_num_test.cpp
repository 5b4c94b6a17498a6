/*
 * Tests the Urdu number-word support, from the word tables up to whole-text conversion. It checks
 * the unit-word table for 0 to 99 and its second spellings, the scale and grammar constants, and
 * how punctuation is split off a word. It then checks the value of a run of number words,
 * including the 64-bit limit, and line conversion with time, date, decimal and grouping forms. A
 * seeded random test ends the file: converting twice must equal converting once, and a run's value
 * must never drop as words are added.
 */
#include "core/cleanup/urdu_num.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/words.h"

namespace sprelo {
namespace {

// URDU_NUMBER_WORDS must list values in ascending order, each value's first form followed by its
// second form if it has one, and urdu_number_word_value must resolve every listed form.
TEST(UrduNumbers, UnitWordTable) {
  // The first written form of every value, row by tens and column by units.
  const std::array<std::array<std::string_view, 10>, 10> first_forms = {{
      {"صفر", "ایک", "دو", "تین", "چار", "پانچ", "چھ", "سات", "آٹھ", "نو"},
      {"دس", "گیارہ", "بارہ", "تیرہ", "چودہ", "پندرہ", "سولہ", "سترہ", "اٹھارہ", "انیس"},
      {"بیس", "اکیس", "بائیس", "تیئس", "چوبیس", "پچیس", "چھببیس", "ستائیس", "اٹھائیس", "انتیس"},
      {"تیس", "اکتیس", "بتیس", "تینتیس", "چونتیس", "پینتیس", "چھتیس", "سینتیس", "اڑتیس", "انتالیس"},
      {"چالیس", "اکتالیس", "بیالیس", "تینتالیس", "چوالیس", "پینتالیس", "چھیالیس", "سینتالیس", "اڑتالیس", "انچاس"},
      {"پچاس", "اکاون", "باون", "تریپن", "چون", "پچپن", "چھپن", "ستاون", "اٹھاون", "انسٹھ"},
      {"ساٹھ", "اکسٹھ", "باسٹھ", "ترسٹھ", "چونسٹھ", "پینسٹھ", "چھیاسٹھ", "سڑسٹھ", "اڑسٹھ", "انہتر"},
      {"ستر", "اکہتر", "بہتر", "تہتر", "چوہتر", "پچہتر", "چھہتر", "ستتر", "اٹھتر", "اناسی"},
      {"اسی", "اکیاسی", "بیاسی", "تراسی", "چوراسی", "پچاسی", "چھیاسی", "ستاسی", "اٹھاسی", "نواسی"},
      {"نوے", "اکانوے", "بانوے", "ترانوے", "چورانوے", "پچانوے", "چھیانوے", "ستانوے", "اٹھانوے", "ننانوے"},
  }};
  // These five values have a second spelling, so the table must hold 105 entries: 100 first forms
  // plus 5.
  const std::map<unsigned, std::string_view> second_forms = {
      {26, "چھبیس"}, {47, "سنتالیس"}, {54, "چو\u0651ن"}, {63, "تریسٹھ"}, {75, "پچھتر"},
  };
  // Index into URDU_NUMBER_WORDS, advanced once per form; 26 uses indices 26 and 27, so 27's first
  // form is expected at index 28.
  std::size_t entry = 0;
  for (unsigned value = 0; value < 100; ++value) {
    // Tens pick the row and units the column, so 47 reads row 4, column 7.
    std::vector<std::string_view> forms = {first_forms[value / 10][value % 10]};
    if (second_forms.contains(value)) forms.push_back(second_forms.at(value));
    for (const auto form : forms) {
      // ASSERT stops the test if the table is shorter than expected, before the index would run
      // past its end.
      ASSERT_LT(entry, URDU_NUMBER_WORDS.size());
      EXPECT_EQ(URDU_NUMBER_WORDS[entry].word, form) << value;
      EXPECT_EQ(URDU_NUMBER_WORDS[entry].value, value) << form;
      EXPECT_EQ(urdu_number_word_value(form), value) << form;
      ++entry;
    }
  }
  // No entries may follow the one for 99.
  EXPECT_EQ(entry, URDU_NUMBER_WORDS.size());
  // Lookup is exact: a form wrapped in brackets, or written as a digit, is not a number word.
  EXPECT_EQ(urdu_number_word_value("(پانچ)"), std::nullopt);
  EXPECT_EQ(urdu_number_word_value("5"), std::nullopt);
}

TEST(UrduNumbers, ScaleAndGrammarWords) {
  const struct {
    std::string_view word;
    std::string_view written;
  } words[] = {
      {URDU_ARAB_WORD, "ارب"},
      {URDU_CRORE_WORD, "کروڑ"},
      {URDU_LAKH_WORD, "لاکھ"},
      {URDU_THOUSAND_WORD, "ہزار"},
      {URDU_HUNDRED_WORD, "سو"},
      {URDU_AND_WORD, "اور"},
      {URDU_OCLOCK_WORD, "بجے"},
      {URDU_OCLOCK_SHORT_WORD, "بج"},
      {URDU_MINUTES_LINK_WORD, "کر"},
      {URDU_MINUTES_WORD, "منٹ"},
      {URDU_QUARTER_PAST_WORD, "سوا"},
      {URDU_HALF_PAST_WORD, "ساڑھے"},
      {URDU_QUARTER_TO_WORD, "پونے"},
      {URDU_ONE_AND_A_HALF_WORD, "ڈیڑھ"},
      {URDU_TWO_AND_A_HALF_WORD, "ڈھائی"},
      {URDU_FIRST_OF_MONTH_WORD, "یکم"},
      {URDU_FIRST_WORD, "پہلی"},
      {URDU_DATE_WORD, "تاریخ"},
      {URDU_DECIMAL_POINT_WORD, "اعشاریہ"},
      {URDU_PAHAR_WORD, "پہر"},
  };
  // Each named constant must be spelled exactly as written here.
  for (const auto& [word, written] : words) EXPECT_EQ(word, written);

  // Expected URDU_SCALE_WORDS values, largest first: 10^9, 10^7, 10^5, 10^3.
  const std::array<std::uint64_t, 4> scale_values = {1'000'000'000, 10'000'000, 100'000, 1'000};
  for (std::size_t k = 0; k < scale_values.size(); ++k) {
    EXPECT_EQ(URDU_SCALE_WORDS[k].value, scale_values[k]) << URDU_SCALE_WORDS[k].word;
    EXPECT_TRUE(is_number_word(URDU_SCALE_WORDS[k].word));
  }
  EXPECT_TRUE(is_number_word("سو"));
  EXPECT_TRUE(is_number_word("ننانوے"));
  // URDU_AND_WORD, URDU_OCLOCK_WORD, URDU_QUARTER_PAST_WORD, the empty string and digits are not
  // number words, although the hundred word is.
  for (const auto word : {"اور", "بجے", "سوا", "", "100"}) EXPECT_FALSE(is_number_word(word)) << word;
}

TEST(UrduNumbers, SplitWordPunctuation) {
  const struct {
    std::string_view word;
    std::string_view prefix;
    std::string_view core;
    std::string_view suffix;
  } cases[] = {
      {"(پانچ)،", "(", "پانچ", ")،"},
      {"\"پچیس۔\"", "\"", "پچیس", "۔\""},
      {"پانچ", "", "پانچ", ""},
      {"...", "...", "", ""},
      {"", "", "", ""},
      {"5.30,", "", "5.30", ","},          // inner marks belong to the core
      {"«پانچ»", "", "«پانچ»", ""},        // guillemets are not number punctuation
      {"؟پانچ؟", "", "؟پانچ؟", ""},        // nor is the Arabic question mark
      {"(\xFFپانچ", "(", "\xFFپانچ", ""},  // an invalid byte stays in the core
  };
  // A word made only of punctuation goes wholly into the prefix, leaving core and suffix empty.
  for (const auto& c : cases) {
    const auto parts = split_word_punctuation(c.word);
    EXPECT_EQ(parts.prefix, c.prefix) << c.word;
    EXPECT_EQ(parts.core, c.core) << c.word;
    EXPECT_EQ(parts.suffix, c.suffix) << c.word;
  }
}

std::vector<std::string_view> words_of(std::string_view text) { return split_words(text); }

// Joins copies of word with single spaces, so 3 copies give two spaces; a count of zero or less
// gives an empty string.
std::string repeated(std::string_view word, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) {
    if (k > 0) out.push_back(' ');
    out.append(word);
  }
  return out;
}

TEST(UrduNumbers, NumberRunValue) {
  // Nine hundreds multiply to 100^9 = 10^18, which is still under the unsigned 64-bit limit of
  // about 1.845×10^19.
  const auto nine_hundreds = repeated("سو", 9);
  // A hundred multiplies the group before it, so five hundred thousand is 5×100×1000. Eighteen
  // nine-hundreds gives 1.8×10^19, which still fits, but nineteen or a tenth hundred passes the
  // limit and yields nullopt. Ten then four hundreds then arab is 10^18; nine lone arab words add
  // 9×10^9. Six hundreds then arab is 10^21, which yields nullopt.
  const struct {
    std::string run;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"ایک سو پانچ", 105},
      {"سو اور پانچ", 105},
      {"تین ہزار پانچ سو", 3'500},
      {"پانچ سو ہزار", 500'000},
      {"دو ارب تین کروڑ چار لاکھ پانچ ہزار چھ سو سات", 2'030'405'607},
      {"کلو پانچ", 5},  // other words count for nothing
      {"", 0},
      // A scale word with nothing before it in its group is one of itself.
      {"ہزار پانچ سو", 1'500},
      {"پانچ لاکھ ہزار", 501'000},
      {"صفر ہزار", 0},
      // Values up to the 64-bit limit are exact; beyond it there is none.
      {nine_hundreds, 1'000'000'000'000'000'000},
      {"اٹھارہ " + nine_hundreds, 18'000'000'000'000'000'000u},
      {"انیس " + nine_hundreds, std::nullopt},
      {nine_hundreds + " سو", std::nullopt},
      {"دس سو سو سو سو ارب " + repeated("ارب", 9), 1'000'000'009'000'000'000},
      {repeated("سو", 6) + " ارب", std::nullopt},
      {"دس سو سو سو سو ارب اٹھارہ " + nine_hundreds, std::nullopt},
  };
  // number_run_value takes a word sequence, so each run is split first.
  for (const auto& c : cases) {
    const auto words = words_of(c.run);
    EXPECT_EQ(number_run_value(words), c.expected) << c.run;
  }
}

TEST(UrduNumbers, ConvertsLines) {
  // Ten hundreds is 10^20, past 64 bits, so the "too large stays" case must leave the words
  // untouched.
  const auto ten_hundreds = repeated("سو", 10);
  // The cases show several rules. Plain sums get thousands commas. Lakh and crore groups stay as
  // digits before their scale words. A thousand word followed by a tail under a hundred reads as a
  // year with no comma, unless the leading figure is not two. Quarter to one wraps to 12:45, but
  // quarter to zero is left alone. Runs of whitespace collapse to one space.
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"hour and minutes", "پانچ بج کر دس منٹ", "5:10"},
      {"minutes padded", "(پانچ بج کر پانچ منٹ)", "(5:05)"},
      {"unfinished hour and minutes", "پانچ بج کر", "5 بج کر"},
      {"half past", "ساڑھے پانچ بجے", "5:30 بجے"},
      {"quarter past", "سوا چھ بجے،", "6:15 بجے،"},
      {"quarter to", "پونے سات بجے", "6:45 بجے"},
      {"quarter to one", "پونے ایک بجے", "12:45 بجے"},
      {"quarter to zero stays", "پونے صفر بجے", "پونے صفر بجے"},
      {"half past one", "ڈیڑھ بجے", "1:30 بجے"},
      {"half past two", "ڈھائی بجے۔", "2:30 بجے۔"},
      {"first of the month", "یکم جنوری", "1 جنوری"},
      {"first date", "پہلی، تاریخ", "1 تاریخ"},
      {"first time stays", "پہلی بار", "پہلی بار"},
      {"plus a half", "ساڑھے پانچ کلو", "5.5 کلو"},
      {"decimal", "پانچ اعشاریہ تین", "5.3"},
      {"decimal needs one digit", "پانچ اعشاریہ دس", "5 اعشاریہ 10"},
      {"o'clock", "پانچ بجے", "5 بجے"},
      {"one o'clock", "ایک بجے", "1 بجے"},
      {"short o'clock keeps its mark", "چھ بج۔", "6 بج۔"},
      {"one and nine stay", "ایک نو", "ایک نو"},
      {"one hundred", "ایک سو", "100"},
      {"noon stays", "دو پہر", "دو پہر"},
      {"two", "دو", "2"},
      {"scale alone stays", "ہزار", "ہزار"},
      {"hundred alone stays", "(سو)", "(سو)"},
      {"thousands", "ایک ہزار", "1,000"},
      {"thousands separators", "بیس ہزار", "20,000"},
      {"sum", "بارہ ہزار تین سو پینتالیس روپے", "12,345 روپے"},
      {"unit after unit", "پانچ چھ", "5 6"},
      {"lakh", "دس لاکھ", "10 لاکھ"},
      {"groups", "پانچ لاکھ تیس ہزار", "5 لاکھ 30 ہزار"},
      {"groups with a tail", "دو کروڑ پچاس لاکھ ایک سو", "2 کروڑ 50 لاکھ 100"},
      {"comma-separated groups", "پانچ لاکھ، تیس ہزار، دس", "5 لاکھ، 30 ہزار، 10"},
      {"comma inside a run", "پانچ، سو", "500"},
      {"marks at the edges", "(پچیس ہزار)، ٹھیک", "(25,000)، ٹھیک"},
      {"scale word closes a group run", "(دس لاکھ)", "(10 لاکھ)"},
      {"year with thousand", "دو ہزار پچیس میں", "2025 میں"},
      {"year with hundred", "انیس سو ننانوے", "1999"},
      {"not a year", "تین ہزار پچیس", "3,025"},
      {"scale first", "ہزار پانچ سو", "1,500"},
      {"scale first on the group path", "لاکھ پانچ ہزار", "1 لاکھ 5 ہزار"},
      {"and after the hundred", "سو اور پانچ", "105"},
      {"and after a scale", "ایک ہزار اور پانچ", "1,005"},
      {"and on the group path", "ایک لاکھ اور پانچ", "1 لاکھ اور 5"},
      {"and between two numbers", "پانچ اور چھ", "5 اور 6"},
      {"dangling and", "ایک ہزار اور کلو", "1,000 اور کلو"},
      {"sentence end", "وہ پانچ۔ سو لوگ", "وہ 5۔ سو لوگ"},
      {"question mark", "پانچ سو? ہزار", "500? ہزار"},
      {"opening bracket", "ایک ہزار (پانچ سو)", "1,000 (500)"},
      {"too large stays", ten_hundreds + " لوگ", ten_hundreds + " لوگ"},
      {"other words", "hello   world", "hello world"},
      {"whitespace", "  پانچ \t چھ\u00A0", "5 6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert_urdu_number_words(c.text), c.expected) << c.what;
  }
}

// Lines are converted separately: a number and the o'clock word on different lines never combine.
// Blank or whitespace-only lines are kept as they are, although spaces within a line collapse.
TEST(UrduNumbers, LineByLine) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"پانچ\nبجے", "5\nبجے"},
      {"پانچ بجے\nسو اور پانچ", "5 بجے\n105"},
      {"پانچ\n  \n\nچھ", "5\n  \n\n6"},
      {"", ""},
      {"\n", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(urdu_numbers_to_digits(c.text), c.expected) << c.text;
}

// Random sequences of number and grammar words with marks around them: nothing
// may fail under the sanitizers, a run's value never shrinks as words are added
// (a wrapped sum would), and converted text has nothing left to convert.
TEST(UrduNumbers, RandomSequences) {
  // The hundred word is drawn separately in next_word, so it is not in this pool.
  const std::vector<std::string_view> numbers = {
      "صفر", "ایک", "دو", "نو", "پانچ", "اٹھارہ", "انیس", "بیس", "ننانوے", "ہزار", "لاکھ", "کروڑ", "ارب",
  };
  // Grammar words, a non-number word, a digit and a newline; the newline makes line splitting part
  // of each sequence.
  const std::vector<std::string_view> others = {
      "اور",   "بجے", "بج",   "کر",    "منٹ", "سوا",     "پونے", "ساڑھے", "ڈیڑھ",
      "ڈھائی", "یکم", "پہلی", "تاریخ", "پہر", "اعشاریہ", "کلو",  "5",     "\n",
  };
  const std::vector<std::string_view> marks = {"(", ")", "،", "۔", ".", "?", "\""};
  // A fixed seed makes every run draw the same sequences, so any failure repeats.
  std::mt19937 random(20240611);
  auto pick = [&random](const std::vector<std::string_view>& list) { return list[random() % list.size()]; };
  for (int round = 0; round < 3000; ++round) {
    // Every other sequence is mostly hundreds without marks, so that its runs pass the 64-bit limit.
    const bool dense = round % 2 == 0;
    // Dense rounds return the hundred word with chance 3/4, sparse ones with 1/4. Otherwise a
    // third of the draws come from others and two thirds from numbers.
    auto next_word = [&] {
      if (random() % 4 < (dense ? 3u : 1u)) return URDU_HUNDRED_WORD;
      return pick(random() % 3 == 0 ? others : numbers);
    };
    // Marks appear only in sparse rounds, with chance 1/8 on each side of a word, so dense runs
    // stay unbroken.
    auto next_mark = [&] { return !dense && random() % 8 == 0 ? pick(marks) : std::string_view(); };
    std::string text;
    std::vector<std::string_view> number_words;
    // Each sequence has 1 to 40 words.
    const auto length = 1 + random() % 40;
    for (std::size_t k = 0; k < length; ++k) {
      const auto word = next_word();
      // Only number words are collected, in order and without marks, so their prefixes can be
      // scored as one run even where the text splits them.
      if (is_number_word(word)) number_words.push_back(word);
      if (!text.empty()) text.push_back(' ');
      // An undrawn mark is an empty view, so appending it adds nothing.
      text.append(next_mark()).append(word).append(next_mark());
    }

    const auto converted = urdu_numbers_to_digits(text);
    EXPECT_EQ(urdu_numbers_to_digits(converted), converted) << text;

    // Starting at 0 means the first prefix only has to be non-negative. Once a prefix has no
    // value, every longer one must have none too. The first nullopt after a value is accepted as
    // overflow.
    std::optional<std::uint64_t> before = 0;
    for (std::size_t count = 1; count <= number_words.size(); ++count) {
      // first(count) views the first count collected words without copying them.
      const auto value = number_run_value(std::span(number_words).first(count));
      if (!before) {
        EXPECT_EQ(value, std::nullopt) << text;
      } else if (value) {
        EXPECT_GE(*value, *before) << text;
      }
      before = value;
    }
  }
}

}  // namespace
}  // namespace sprelo
