#include "core/text/words.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/text/phrases.h"

namespace sprelo {
namespace {

using WordFunction = std::string (*)(std::string_view);

std::string fold(std::string_view word) { return fold_to_lowercase_alnum(word); }
std::string letters(std::string_view word) { return std::string(letters_span(word)); }
std::string digits(std::string_view word) { return std::string(digit_span(word)); }
std::string collapse(std::string_view text) { return collapse_whitespace(text); }
std::string unpunctuated(std::string_view text) { return remove_punctuation(text); }

TEST(Words, FormsOfWords) {
  const struct {
    const char* function;
    WordFunction apply;
    std::string input;
    std::string expected;
  } cases[] = {
      {"fold", fold, "No,", "no"},
      {"fold", fold, "P.M.", "pm"},
      {"fold", fold, "don't", "dont"},
      {"fold", fold, "21st,", "21st"},
      {"fold", fold, "\u2014", ""},
      {"fold", fold, "\u00C9COLE!", "\u00E9cole"},
      {"fold", fold, "STRASSE\u00B2", "strasse\u00B2"},  // superscript two is an other number
      // Urdu has no case and only loses punctuation; Devanagari vowel signs are letters.
      {"fold", fold, "\u06A9\u0627\u0645\u0627\u060C", "\u06A9\u0627\u0645\u0627"},
      {"fold", fold, "\u0928\u092E\u0938\u094D\u0924\u0947\u0964", "\u0928\u092E\u0938\u0924\u0947"},
      {"fold", fold, "\u0665\u0660", "\u0665\u0660"},  // Arabic-Indic digits
      {"letters", letters, "\u00AB\u06A9\u0627\u0645\u0627\u00BB", "\u06A9\u0627\u0645\u0627"},
      {"letters", letters, "\u060C\u06A9\u0627\u0645\u0627", "\u06A9\u0627\u0645\u0627"},
      {"letters", letters, "(Don't),", "Don't"},
      {"letters", letters, "(\u0915\u094D)", "\u0915\u094D"},  // a closing virama stays with its letter
      {"letters", letters, "...", ""},
      {"digits", digits, "(5.30pm)", "5.30"},
      {"digits", digits, "a1b2c", "1b2"},
      {"digits", digits, "kg", ""},
      {"collapse", collapse, "  hello \t world\n\nagain\u00A0\u3000x  ", "hello world again x"},
      {"collapse", collapse, " \n ", ""},
      {"collapse", collapse, "bad\xFFword", "bad\uFFFDword"},
      {"remove_punctuation", unpunctuated, "Wait, \"what?\" (yes) [no] {x} `y` a-b; c: d! e.",
       "Wait what yes no x y ab c d e"},
      {"remove_punctuation", unpunctuated,
       "\u0628\u0627\u062A\u060C \u062E\u062A\u0645\u06D4\u061F\u061B \u0939\u093E\u0964\u0965",
       "\u0628\u0627\u062A \u062E\u062A\u0645 \u0939\u093E"},
      {"remove_punctuation", unpunctuated, "a\u2013b\u2014c\u2026d\u3001e\u3002f\uFF01g\uFF0Ch\uFF1F",
       "abcdefgh"},
      {"remove_punctuation", unpunctuated, "keep \u2015 / 5%", "keep \u2015 / 5%"},
      {"remove_punctuation", unpunctuated, "\u00BFdon\u2019t \u2018x\u2019 \u201Cy\u201D \u00ABz\u00BB!\u00A1",
       "dont x y z"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.apply(c.input), c.expected) << c.function << "(" << c.input << ")";
}

TEST(Words, SplitAtSpacesKeepsEmptyPiecesAndSplitWordsDropsThem) {
  EXPECT_EQ(split_at_spaces("a  b "), (std::vector<std::string_view>{"a", "", "b", ""}));
  EXPECT_EQ(split_at_spaces(""), std::vector<std::string_view>{""});
  EXPECT_EQ(split_words(" a  b "), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(join_with_spaces(split_at_spaces("a  b ")), "a  b ");
}

TEST(Phrases, MatchWordByWordAndTakeTheFirstInTableOrder) {
  const std::vector<std::string> forms = {"i", "mean", "", "no"};
  EXPECT_TRUE(phrase_matches_at(forms, 0, "i mean"));
  EXPECT_FALSE(phrase_matches_at(forms, 1, "mean no"));  // an empty form is a word of its own
  EXPECT_TRUE(phrase_matches_at(forms, 1, "mean  no"));
  EXPECT_FALSE(phrase_matches_at(forms, 3, "no sorry"));  // runs past the end
  EXPECT_FALSE(phrase_matches_at(forms, 4, "no"));

  const std::string_view table[] = {"i", "i mean", "mean"};
  EXPECT_EQ(first_matching_phrase(table, forms, 0), "i");  // not the longest
  EXPECT_EQ(first_matching_phrase(table, forms, 3), std::nullopt);
}

}  // namespace
}  // namespace sprelo
