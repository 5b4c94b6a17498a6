/*
 * Tests the transcript clean-up rules: apply_rules with one custom word and three switches, and
 * the helpers around it for spotting numbers and ordinals, normalising dashes and full-width
 * marks, stripping trailing commas and picking a dominant script. Every test is a table of rows
 * checked in a loop. Each row's label or input is streamed into the failure message, so a failing
 * row names itself.
 */
#include "core/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/rules_marks.h"

namespace sprelo {
namespace {

// Value-initialised, so all three switches are false; the ALL_OFF rows show that spoken words such
// as "new line" then stay as plain text.
constexpr RulesFlags ALL_OFF{};
// All three switches on; the rows using it only check inputs that clean up to nothing, so the
// result is empty either way.
constexpr RulesFlags ALL_ON{.remove_fillers = true, .spoken_punctuation = true, .format_times = true};

TEST(Rules, ApplyRules) {
  // The single custom word the rows expect: "sprelo" comes out as "Sprelo", even with a comma
  // attached, as in "sprelo," becoming "Sprelo,".
  const std::vector<Entry> sprelo = {{"Sprelo", {"sprelo"}}};
  const struct {
    const char* what;
    std::string transcript;
    RulesFlags flags;
    std::string expected;
  } cases[] = {
      {"empty", "", ALL_ON, ""},
      {"only whitespace", "   \n\u3000 ", ALL_ON, ""},
      {"newlines are whitespace", "hello   world\n\nagain", ALL_OFF, "Hello world again"},
      {"dot run", "wait.... what", ALL_OFF, "Wait what"},
      {"dot run at the end", "the end..", ALL_OFF, "The end"},
      {"only a dot run", "..", ALL_ON, ""},
      {"ellipsis character stays", "wait\u2026 what", ALL_OFF, "Wait\u2026 what"},
      {"lone dots stay", "e.g. this is 3.5", ALL_OFF, "E.g. This is 3.5"},
      {"switches off keep spoken words", "um new line hello", ALL_OFF, "Um new line hello"},
      {"custom words", "i use sprelo, daily", ALL_OFF, "I use Sprelo, daily"},
      {"weekday", "see you monday", ALL_OFF, "See you Monday"},
      {"month in brackets", "on (friday) or in january", ALL_OFF, "On (Friday) or in January"},
      {"ambiguous month after a context word", "in may", ALL_OFF, "In May"},
      {"ambiguous month before a number", "it was may 5th", ALL_OFF, "It was May 5th"},
      {"ambiguous month after a number", "on the 5 may", ALL_OFF, "On the 5 May"},
      {"ambiguous month as a verb", "I may come and we march on", ALL_OFF, "I may come and we march on"},
      {"of is no date context", "the 3rd of march", ALL_OFF, "The 3rd of march"},
      {"ordinal after the month", "since then march 3rd", ALL_OFF, "Since then March 3rd"},
      {"no space before marks", "wait , what ? yes ; no : maybe !", ALL_OFF, "Wait, what? Yes; no: maybe!"},
      {"Urdu marks", "\u0628\u0627\u062A \u06D4 \u06A9\u06CC\u0627 \u061F", ALL_OFF,
       "\u0628\u0627\u062A\u06D4 \u06A9\u06CC\u0627\u061F"},
      {"doubled commas", "yes ,, no,,, ok", ALL_OFF, "Yes, no, ok"},
      {"apostrophe and hyphen keep their spaces", "a ' b x - y", ALL_OFF, "A ' b x - y"},
      {"leading separators", ",, yes", ALL_OFF, "Yes"},
      {"only separators", " :;", ALL_OFF, ""},
      {"sentence capitals", "hello. how are you? fine! ok", ALL_OFF, "Hello. How are you? Fine! Ok"},
      {"a dot inside a word is no sentence end", "see example.com now", ALL_OFF, "See example.com now"},
      {"starts with a non-letter", "\u00ABhello\u00BB", ALL_OFF, "\u00ABhello\u00BB"},
      {"full upper-case mapping", "\u00DFo gut", ALL_OFF, "SSo gut"},
      {"uncased letters come through", "\u0627\u0631\u062F\u0648. \u0928\u092E", ALL_OFF,
       "\u0627\u0631\u062F\u0648. \u0928\u092E"},
  };
  // Every row uses the same custom word list, so only the transcript and flags vary.
  for (const auto& c : cases) {
    EXPECT_EQ(apply_rules(c.transcript, sprelo, c.flags), c.expected) << c.what;
  }
}

TEST(Rules, NumberOrOrdinal) {
  // Accepted words are digits with an optional trailing comma or dot, thousands separators, or an
  // ordinal suffix in any case. Rejected words are ranges, units, spelled-out numbers, the empty
  // word, a bare suffix and a suffix with extra letters.
  for (const char* word : {"5", "5,", "21st", "2nd.", "1,000", "3RD"}) EXPECT_TRUE(is_number_or_ordinal(word)) << word;
  for (const char* word : {"5th-6th", "5pm", "fifth", "", "st", "5sts"}) {
    EXPECT_FALSE(is_number_or_ordinal(word)) << word;
  }
}

TEST(Rules, MarkNormalisations) {
  const struct {
    const char* function;
    // A function pointer lets both normalisers share one table of rows.
    std::string (*apply)(std::string_view);
    std::string input;
    std::string expected;
  } cases[] = {
      {"dashes", replace_typographic_dashes, "wait \u2014 what", "wait, what"},
      {"dashes", replace_typographic_dashes, "wait\u2014what", "wait, what"},
      {"dashes", replace_typographic_dashes, "stop. \u2014 go", "stop. go"},
      {"dashes", replace_typographic_dashes, "\u2014 hello", "hello"},
      {"dashes", replace_typographic_dashes, "hello \u2014  ", "hello"},
      {"dashes", replace_typographic_dashes, "\u2014", ""},
      {"dashes", replace_typographic_dashes, "a \u2013 \u2013 b \u2015 c", "a, b, c"},
      {"dashes", replace_typographic_dashes, "a \u2014\u2014 b", "a, b"},
      {"dashes", replace_typographic_dashes, "\u0628\u0627\u062A \u2014 \u062E\u062A\u0645",
       "\u0628\u0627\u062A\u060C \u062E\u062A\u0645"},
      {"dashes", replace_typographic_dashes, "\u0628\u0627\u062A\u06D4 \u2014 x", "\u0628\u0627\u062A\u06D4 x"},
      {"dashes", replace_typographic_dashes, "end\n\u2014 next", "end\n, next"},
      {"dashes", replace_typographic_dashes, "1-2 stays", "1-2 stays"},
      {"full-width", normalize_fullwidth_punctuation, "Hello\u3002", "Hello."},
      {"full-width", normalize_fullwidth_punctuation, "\uFF01start\uFF1A", "!start:"},
      {"full-width", normalize_fullwidth_punctuation,
       "\u0633\u0644\u0627\u0645\uFF0C\u062F\u0646\u06CC\u0627\u3002\uFF1F\uFF1B",
       "\u0633\u0644\u0627\u0645\u060C\u062F\u0646\u06CC\u0627\u06D4\u061F\u061B"},
      {"full-width", normalize_fullwidth_punctuation, "\u0928\u092E\u0938\u094D\u0924\u0947\u3002\uFF0C",
       "\u0928\u092E\u0938\u094D\u0924\u0947\u0964,"},
      {"full-width", normalize_fullwidth_punctuation, "\u4F60\u597D\uFF0C\u4E16\u754C\u3002",
       "\u4F60\u597D,\u4E16\u754C."},
      // The last letter of the four scripts decides; ideographs leave the script as it was.
      {"full-width", normalize_fullwidth_punctuation, "\u0928\u092E x\uFF0E", "\u0928\u092E x."},
      {"full-width", normalize_fullwidth_punctuation, "\u0928\u092E \u4E16\u754C\u3002",
       "\u0928\u092E \u4E16\u754C\u0964"},
      {"full-width", normalize_fullwidth_punctuation, "\u09AC\u09BE\u0982\u09B2\u09BE\u3002",
       "\u09AC\u09BE\u0982\u09B2\u09BE."},
      {"full-width", normalize_fullwidth_punctuation, "\u09AC\u09BE\u0964", "\u09AC\u09BE\u0964"},
  };
  // The message shows the function's label and its input, since several rows share one label.
  for (const auto& c : cases) EXPECT_EQ(c.apply(c.input), c.expected) << c.function << "(" << c.input << ")";
}

TEST(Rules, StripTrailingCommas) {
  // Only the last word is stripped, so the commas on "so,," stay, while the last word, which is
  // only an Arabic comma, becomes empty rather than being removed.
  std::vector<std::string_view> words = {"so,,", "\u060C"};
  strip_trailing_commas(words);
  EXPECT_EQ(words, (std::vector<std::string_view>{"so,,", ""}));

  // ASCII and Arabic commas are stripped together, in any mix, off the end of the last word.
  words = {"well", "yes,\u060C,"};
  strip_trailing_commas(words);
  EXPECT_EQ(words, (std::vector<std::string_view>{"well", "yes"}));

  // An empty list must not be touched, which means no last word is read.
  words = {};
  strip_trailing_commas(words);
  EXPECT_TRUE(words.empty());
}

TEST(Rules, DominantScriptPrefersTheLaterScriptOnATie) {
  // A tie goes to the script that comes later in the tie-break order, and Arabic comes after
  // Latin.
  EXPECT_EQ(dominant_script({.latin = 3, .arabic = 3}), Script::Arabic);
  // The other count never wins, even when it is the largest.
  EXPECT_EQ(dominant_script({.latin = 4, .arabic = 3, .other = 9}), Script::Latin);
  EXPECT_EQ(dominant_script({.devanagari = 1}), Script::Devanagari);
  // With every count at zero, all scripts tie, so the last one in the order, Bengali, is returned.
  EXPECT_EQ(dominant_script({}), Script::Bengali);
}

}  // namespace
}  // namespace sprelo
