/*
 * Checks that each cleanup rule table holds exactly the expected entries, in order. Urdu entries
 * are written as lists of code points, which from_code_points turns into text. Both sides are then
 * compared as sequences of scalars, so a failure shows which letters differ rather than raw UTF-8
 * bytes. Spoken punctuation tables are checked on both fields: the phrase and the mark it stands
 * for.
 */
#include "core/cleanup/rules_tables.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/text/unicode.h"

namespace sprelo {
namespace {

// A phrase written as code points, words separated by ", " ("U+0646 U+06C1, U+0646"),
// where a word may also be plain ASCII ("actually").
std::u32string from_code_points(const std::string& listing) {
  // Each whitespace-separated token adds either one code point (a "U+" token, read as hex) or the
  // scalars of an ASCII token. A trailing comma closes a word and adds a single space. For
  // example, "oh, wait" gives tokens "oh," and "wait", which build "oh wait" with no trailing
  // space because the last token has no comma.
  std::u32string phrase;
  std::istringstream in(listing);
  // The stream's >> skips all whitespace, so the spaces in a listing only separate tokens; the
  // only space in the result is the one a comma adds.
  for (std::string token; in >> token;) {
    const bool ends_word = token.ends_with(',');
    if (ends_word) token.pop_back();
    if (token.starts_with("U+")) {
      // std::stoul with base 16 reads the digits after "U+", so "U+0646" becomes 0x646.
      phrase.push_back(static_cast<char32_t>(std::stoul(token.substr(2), nullptr, 16)));
    } else {
      // ASCII words go through to_scalars, the same conversion applied to the table side in
      // expect_table, so both sides are compared in one form.
      phrase += to_scalars(token);
    }
    if (ends_word) phrase.push_back(U' ');
  }
  return phrase;
}

template <typename Table>
void expect_table(const Table& table, const std::vector<std::string>& listings, const char* name) {
  // ASSERT_EQ returns from this helper on a size mismatch, so the loop below never indexes past
  // the end of either side.
  ASSERT_EQ(table.size(), listings.size()) << name;
  for (std::size_t i = 0; i < listings.size(); ++i) {
    // The entry number in the message is 1-based, to match a count of the listings.
    EXPECT_EQ(to_scalars(table[i]), from_code_points(listings[i])) << name << " #" << i + 1;
  }
}

// Collects only the phrase field, so a SpokenMark table can pass through expect_table, which needs
// size() and operator[] yielding text.
std::vector<std::string_view> phrases_of(std::span<const SpokenMark> table) {
  std::vector<std::string_view> phrases;
  for (const auto& entry : table) phrases.push_back(entry.phrase);
  return phrases;
}

TEST(RulesTables, UrduPhrasesHoldExactlyTheirLetters) {
  expect_table(URDU_CORRECTION_MARKERS,
               {
                   "U+0627 U+0631 U+06D2, U+0646 U+06C1 U+06CC U+06BA, U+0645 U+0639 U+0627 U+0641, "
                   "U+06A9 U+06CC U+062C U+06CC U+06D2, U+06AF U+0627",
                   "U+0627 U+0631 U+06D2, U+0646 U+06C1 U+06CC U+06BA, U+0645 U+0639 U+0627 U+0641, "
                   "U+06A9 U+0631 U+0646 U+0627",
                   "U+0646 U+06C1 U+06CC U+06BA, U+0645 U+06CC U+0631 U+0627, U+0645 U+0637 U+0644 U+0628, U+06CC U+06C1",
                   "U+0645 U+06CC U+0631 U+0627, U+0645 U+0637 U+0644 U+0628, U+06CC U+06C1",
                   "U+0646 U+06C1 U+06CC U+06BA, U+0646 U+06C1 U+06CC U+06BA",
                   "U+0627 U+0631 U+06D2, U+0646 U+06C1 U+06CC U+06BA",
                   "U+0627 U+0648 U+06C1, U+0646 U+06C1 U+06CC U+06BA",
                   "U+062C U+06CC, U+0646 U+06C1 U+06CC U+06BA",
                   "U+0646 U+06C1 U+06CC U+06BA, actually",
                   "oh, wait",
                   "U+0646 U+06C1 U+06CC U+06BA",
               },
               "URDU_CORRECTION_MARKERS");
  expect_table(ENGLISH_CORRECTION_MARKERS,
               {"or, no", "er, no", "i, mean", "make, it", "no", "sorry", "actually", "rather"},
               "ENGLISH_CORRECTION_MARKERS");
  expect_table(FILLER_PHRASES, {"U+06A9 U+06CC U+0627, U+06A9 U+06C1 U+062A U+06D2, U+06C1 U+06CC U+06BA", "i, mean"},
               "FILLER_PHRASES");
  expect_table(FILLER_WORDS, {"um", "uh", "er", "umm", "uhh", "uhm", "erm", "hmm", "ummm", "sorry", "U+0627 U+0645 U+0645"},
               "FILLER_WORDS");
  // The three single words are wrapped in a vector so one expect_table call checks them, in the
  // order of the listing.
  expect_table(std::vector{MEANING_WORD, MY_WORD, URDU_ONE_WORD},
               {"U+0645 U+0637 U+0644 U+0628", "U+0645 U+06CC U+0631 U+0627", "U+0627 U+06CC U+06A9"}, "Urdu words");
  expect_table(URDU_PUTTING_VERBS,
               {"U+0688 U+0627 U+0644", "U+0688 U+0627 U+0644 U+0648", "U+0644 U+06AF U+0627 U+0624",
                "U+0644 U+06AF U+0627 U+0626 U+06CC U+06BA", "U+0644 U+06AF U+0627 U+0626 U+06CC U+0646"},
               "URDU_PUTTING_VERBS");
  expect_table(phrases_of(URDU_SPOKEN_PUNCTUATION),
               {"U+0641 U+0644, U+0633 U+0679 U+0627 U+067E", "U+0633 U+0648 U+0627 U+0644 U+06CC U+06C1, U+0646 U+0634 U+0627 U+0646",
                "U+06A9 U+0627 U+0645 U+0627", "U+0646 U+0626 U+06CC, U+0644 U+0627 U+0626 U+0646"},
               "URDU_SPOKEN_PUNCTUATION");
  std::vector<std::string_view> urdu_marks;
  for (const auto& entry : URDU_SPOKEN_PUNCTUATION) urdu_marks.push_back(entry.mark);
  // Checking the marks in their own ordered list pairs each phrase above with its mark by
  // position; the last phrase maps to a newline.
  EXPECT_EQ(urdu_marks, (std::vector<std::string_view>{"\u06D4", "\u061F", "\u060C", "\n"}));
}

TEST(RulesTables, EnglishSpokenPunctuationInItsOrder) {
  std::vector<std::string> entries;
  // Joining each phrase and mark as "phrase=mark" lets one comparison check both fields and the
  // table's order together.
  for (const auto& entry : ENGLISH_SPOKEN_PUNCTUATION) entries.push_back(std::string(entry.phrase) + "=" + std::string(entry.mark));
  EXPECT_EQ(entries, (std::vector<std::string>{"new paragraph=\n\n", "new line=\n", "exclamation mark=!",
                                               "exclamation point=!", "question mark=?", "full stop=.", "semicolon=;",
                                               "apostrophe='", "comma=,", "period=.", "colon=:", "hyphen=-"}));
}

}  // namespace
}  // namespace sprelo
