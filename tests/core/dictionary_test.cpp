/*
 * Tests the user dictionary. apply_dictionary puts canonical spellings in place of heard forms
 * inside text. dictionary_vocabulary builds a comma list of terms limited to 180 characters, or
 * nullopt when no term is usable. Further tests cover how seed entries are told apart from user
 * additions, and how entries are trimmed and lower-cased before a save.
 */
#include "core/dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sprelo {
namespace {

TEST(Dictionary, ApplyReplacesHeardForms) {
  // Matching ignores case and inner punctuation, and earlier entries are tried first. A heard form
  // that contains a hyphen never matches.
  const std::vector<Entry> entries = {
      {"Sprelo", {"sprelo"}},
      {"New York", {"new york", "e-mail"}},
      {"NYC", {"new"}},  // stored after "New York", so never wins where both match
      {"Anna-Lena", {"anna lena"}},
  };
  // Trailing marks of the matched text are kept, an opening bracket is lost, and the spacing
  // between words is left as it was.
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"trailing punctuation kept", "try sprelo, now", "try Sprelo, now"},
      {"case and marks of the heard word", "SPRELO!?", "Sprelo!?"},
      {"two words", "from New York. Then", "from New York. Then"},
      {"two words, lower case", "in new york, again", "in New York, again"},
      {"inner punctuation matches by letters", "spr-elo", "Sprelo"},
      {"opening bracket lost, closing kept", "(sprelo)", "Sprelo)"},
      {"first entry wins over a shorter later one", "new york new", "New York NYC"},
      {"canonical form as stored", "anna lena said", "Anna-Lena said"},
      {"a hyphenated heard form never matches", "e-mail email e mail", "e-mail email e mail"},
      {"double blanks kept", "a  sprelo   b", "a  Sprelo   b"},
      {"a form longer than the rest of the text", "new", "NYC"},
      {"no match", "nothing here", "nothing here"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_dictionary(entries, c.text), c.expected) << c.what;

  // An empty dictionary or an empty text comes back unchanged.
  EXPECT_EQ(apply_dictionary({}, "sprelo"), "sprelo");
  EXPECT_EQ(apply_dictionary(entries, ""), "");
}

TEST(Dictionary, VocabularyStopsAtTheFirstTermThatWouldPass180Characters) {
  const std::string hundred(100, 'a');
  const std::string ninety(90, 'b');
  // 100 + 2 + 90 characters already passes 180, so the list stops after the first term; "c" is
  // never tried even though it alone would fit.
  EXPECT_EQ(dictionary_vocabulary({{{hundred, {}}, {ninety, {}}, {"c", {}}}}), hundred + ".");

  // 180 characters with the period fit exactly, counted in characters rather than bytes.
  const std::string urdu_word = "\u0627\u0631\u062F\u0648";  // four characters, eight bytes
  std::string long_term;
  for (int i = 0; i < 43; ++i) long_term += urdu_word;  // 172 characters
  // 172 + 2 + 5 + 1 = 180 fits exactly; with "abcdef" the total is 181, so the list stops and "x"
  // is not added.
  EXPECT_EQ(dictionary_vocabulary({{{long_term, {}}, {"abcde", {}}}}), long_term + ", abcde.");
  EXPECT_EQ(dictionary_vocabulary({{{long_term, {}}, {"abcdef", {}}, {"x", {}}}}), long_term + ".");

  // Terms without letters or digits, or with control characters, are skipped, not stops.
  const Dictionary mixed = {{{"  C++  ", {}}, {"--", {}}, {"tab\there", {}}, {"", {}}, {"gRPC", {}}}};
  // Output terms are trimmed, while dictionary_terms returns the stored strings untouched, blank
  // and odd ones included.
  EXPECT_EQ(dictionary_vocabulary(mixed), "C++, gRPC.");
  EXPECT_EQ(dictionary_terms(mixed), (std::vector<std::string>{"  C++  ", "--", "tab\there", "", "gRPC"}));

  // With no usable term the result is nullopt, not an empty string.
  EXPECT_EQ(dictionary_vocabulary({{{"...", {}}}}), std::nullopt);
  EXPECT_EQ(dictionary_vocabulary({}), std::nullopt);
}

TEST(Dictionary, OnlyEntriesOtherThanTheSeedCountAsUserAdded) {
  EXPECT_FALSE(has_user_added_entries(seed_dictionary()));
  // A padded, upper-cased copy of the seed term still counts as the seed, so comparison trims and
  // ignores case.
  EXPECT_FALSE(has_user_added_entries({{{" SPRELO ", {}}}}));
  EXPECT_FALSE(has_user_added_entries({}));
  EXPECT_TRUE(has_user_added_entries({{{"Sprelo", {}}, {"Kubernetes", {}}}}));

  const auto seed = seed_dictionary();
  ASSERT_EQ(seed.entries.size(), 1u);
  EXPECT_EQ(seed.entries[0].canonical, "Sprelo");
  ASSERT_EQ(seed.entries[0].heard.size(), 5u);
  EXPECT_EQ(seed.entries[0].heard[0], "sprelo");
}

TEST(Dictionary, NormalizeTrimsAndLowerCasesBeforeASave) {
  const std::vector<Entry> entries = {
      {"  Kubernetes\t", {" Cube Netties ", "   ", "KUBERNETIS", "cube netties"}},
      {" \u00A0 ", {"lost"}},
      {"\u00C9cole", {}},
  };
  // Canonical forms are trimmed, including the no-break space, but keep their case. Heard forms
  // are trimmed and lower-cased, and blank ones are dropped. An entry whose canonical form is
  // blank is dropped as a whole, and duplicate heard forms are kept.
  EXPECT_EQ(normalize_dictionary_entries(entries),
            (std::vector<Entry>{{"Kubernetes", {"cube netties", "kubernetis", "cube netties"}}, {"\u00C9cole", {}}}));
}

}  // namespace
}  // namespace sprelo
