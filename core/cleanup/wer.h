#pragma once
// Word error rate: how many words of a hypothesis differ from a reference in a
// minimal alignment, after both are normalised so that case, punctuation,
// Unicode composition and Arabic-versus-Urdu letter forms do not count. Every
// function is pure; equal-cost alignments are always counted the same way.

#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace sprelo {

// One comparison of a hypothesis with a reference.
struct WerScore {
  std::uint64_t substitutions = 0;    // reference words replaced by another word
  std::uint64_t deletions = 0;        // reference words missing from the hypothesis
  std::uint64_t insertions = 0;       // hypothesis words with no reference word
  std::uint64_t reference_words = 0;  // words of the normalised reference
  // (substitutions + deletions + insertions) / reference_words, not capped at 1;
  // with no reference words it is 1 when the hypothesis has words, else 0.
  double rate = 0.0;

  bool operator==(const WerScore&) const = default;
};

// The text with Arabic yeh, heh and kaf (U+064A, U+0647, U+0643) replaced by
// the Urdu forms farsi yeh, heh goal and keheh (U+06CC, U+06C1, U+06A9).
std::string fold_arabic_letters(std::string_view text);

// The words that get compared, joined by single spaces: the text in NFC, with
// Arabic letters folded, punctuation removed (a hyphenated word becomes one
// word) and lower-cased, split at every run of Unicode White_Space.
std::string normalize_for_wer(std::string_view text);

// Compares the normalised words of `hypothesis` with those of `reference`.
// Among alignments of equal cost a substitution is counted before a deletion,
// and a deletion before an insertion.
WerScore word_error_rate(std::string_view reference, std::string_view hypothesis);

// The words of normalize_for_wer(text), for a text compared more than once.
std::vector<std::string> normalized_words(std::string_view text);

// For each i, the rate that word_error_rate gives for the normalised reference
// words from i on against the normalised hypothesis words, all from one table
// rather than one per tail.
std::vector<double> tail_error_rates(std::span<const std::string> reference, std::span<const std::string> hypothesis);

// For each i, the rate that word_error_rate gives for the normalised reference
// words up to and including i against the normalised hypothesis words, all
// from one table.
std::vector<double> head_error_rates(std::span<const std::string> reference, std::span<const std::string> hypothesis);

// How many words of the expected text were heard right, out of how many.
struct SelfTestWordCounts {
  std::uint64_t correct = 0;  // reference words neither substituted nor deleted
  std::uint64_t total = 0;    // normalised words of the expected text

  bool operator==(const SelfTestWordCounts&) const = default;
};

// The self-test's score of what was heard against the sentence that was shown;
// insertions do not lower `correct`, and `correct` never exceeds `total`.
SelfTestWordCounts self_test_word_counts(std::string_view expected, std::string_view heard);

}  // namespace sprelo
