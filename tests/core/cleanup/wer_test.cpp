/*
 * Tests word error rate scoring and its text normalization. word_error_rate aligns reference and
 * hypothesis words after case folding, punctuation removal, NFC and folding of Arabic letter forms
 * to Urdu ones. It then reports substitutions, deletions, insertions, reference word count and
 * rate. Per-prefix and per-suffix rates must agree with scoring each part on its own, and
 * self-test word counts are checked last.
 */
#include "core/cleanup/wer.h"

#include <gtest/gtest.h>

#include <string>

namespace sprelo {
namespace {

TEST(Wer, WordErrorRate) {
  // Expected fields are substitutions, deletions, insertions, reference words and rate, where rate
  // is (S+D+I)/N. For example, "a" against "x y" gives (1+0+1)/1 = 2.0. An empty reference with
  // hypothesis words rates 1.0 instead of dividing by zero. Ties between equal-cost alignments go
  // to substitutions.
  const struct {
    const char* what;
    std::string reference;
    std::string hypothesis;
    WerScore expected;
  } cases[] = {
      {"case and punctuation", "Hello, World!", "hello   world", {0, 0, 0, 2, 0.0}},
      {"swapped words are two substitutions", "a b", "b a", {2, 0, 0, 2, 1.0}},
      {"deletion", "a b c", "a c", {0, 1, 0, 3, 1.0 / 3}},
      {"insertion", "a b", "a x b", {0, 0, 1, 2, 0.5}},
      {"equal cost: two substitutions, not a deletion and an insertion", "a b", "b c", {2, 0, 0, 2, 1.0}},
      {"substitution before insertion", "a", "x y", {1, 0, 1, 1, 2.0}},
      {"rate is not capped", "a", "b c d", {1, 0, 2, 1, 3.0}},
      {"empty hypothesis", "a b", "", {0, 2, 0, 2, 1.0}},
      {"empty reference", " ", "a b", {0, 0, 2, 0, 1.0}},
      {"both empty", "", "", {0, 0, 0, 0, 0.0}},
      {"only punctuation is no word", "\u2014 ...", "", {0, 0, 0, 0, 0.0}},
      {"hyphen joins words", "well-known", "wellknown", {0, 0, 0, 1, 0.0}},
      {"hyphen does not split", "well-known", "well known", {1, 0, 1, 1, 2.0}},
      {"NFC", "caf\u00E9", "Cafe\u0301", {0, 0, 0, 1, 0.0}},
      {"Arabic letter forms fold to Urdu ones", "\u06A9\u06CC\u0627 \u06C1\u06D2", "\u0643\u064A\u0627 \u0647\u06D2",
       {0, 0, 0, 2, 0.0}},
      {"Urdu and Devanagari marks", "\u06A9\u06CC\u0627\u061F \u0939\u093E\u0901\u0964", "\u06A9\u06CC\u0627 \u0939\u093E\u0901",
       {0, 0, 0, 2, 0.0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(word_error_rate(c.reference, c.hypothesis), c.expected) << c.what;
  }
}

TEST(Wer, NormalizeForWer) {
  // Normalization trims, lower-cases, turns the ideographic space into one plain space, drops the
  // ellipsis and the comma, and composes alef with hamza above; folding changes only the Arabic
  // letters.
  EXPECT_EQ(normalize_for_wer("  \u00C9t\u00C9,\u3000Wait\u2026 \u0627\u0654  "), "\u00E9t\u00E9 wait \u0623");
  EXPECT_EQ(fold_arabic_letters("\u064A\u0647\u0643 x"), "\u06CC\u06C1\u06A9 x");
}

// Entry i of the tail rates must equal the rate of reference words i to the end, and entry i of
// the head rates the rate of words 0 to i, each scored against the whole hypothesis. Exact float
// equality needs both paths to compute the rate the same way.
TEST(Wer, TailAndHeadErrorRatesMatchEachPartsWordErrorRate) {
  const struct {
    std::string reference;
    std::string hypothesis;
  } cases[] = {
      {"um, the the budget is approved for march", "The budget is approved for March."},
      {"send the report to anna and copy the whole team", "Send the report to Anna."},
      {"a b a b c a", "b a x"},
      {"a b", ""},
  };
  for (const auto& c : cases) {
    const auto reference = normalized_words(c.reference);
    const auto hypothesis = normalized_words(c.hypothesis);
    const auto tail_rates = tail_error_rates(reference, hypothesis);
    const auto head_rates = head_error_rates(reference, hypothesis);
    ASSERT_EQ(tail_rates.size(), reference.size()) << c.reference;
    ASSERT_EQ(head_rates.size(), reference.size()) << c.reference;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      std::string tail;
      // Rebuilds the part from normalized words; the trailing space is harmless because scoring
      // splits on whitespace.
      for (std::size_t k = i; k < reference.size(); ++k) tail += reference[k] + " ";
      EXPECT_EQ(tail_rates[i], word_error_rate(tail, c.hypothesis).rate) << c.reference << " from " << i;
      std::string head;
      for (std::size_t k = 0; k <= i; ++k) head += reference[k] + " ";
      EXPECT_EQ(head_rates[i], word_error_rate(head, c.hypothesis).rate) << c.reference << " through " << i;
    }
  }
}

// The second count is the first text's word count. The first count is 3 when the second text holds
// all three words plus another, 1 when only "the" matches, and both counts are 0 for an empty
// first text.
TEST(Wer, SelfTestWordCounts) {
  EXPECT_EQ(self_test_word_counts("the cat sat", "the cat sat down"), (SelfTestWordCounts{3, 3}));
  EXPECT_EQ(self_test_word_counts("the cat sat", "the dog"), (SelfTestWordCounts{1, 3}));
  EXPECT_EQ(self_test_word_counts("", "anything"), (SelfTestWordCounts{0, 0}));
}

}  // namespace
}  // namespace sprelo
