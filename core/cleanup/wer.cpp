#include "core/cleanup/wer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text/unicode.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

char32_t fold_arabic_letter(char32_t c) {
  switch (c) {
    case U'\u064A': return U'\u06CC';
    case U'\u0647': return U'\u06C1';
    case U'\u0643': return U'\u06A9';
    default: return c;
  }
}

// Each distinct word as a small number, so the table compares numbers rather
// than texts: the reference's words, then the hypothesis's, in the same numbering.
struct WordIds {
  std::vector<std::uint32_t> reference;
  std::vector<std::uint32_t> hypothesis;
};

template <typename Word>
WordIds number_words(std::span<const Word> reference, std::span<const Word> hypothesis) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(reference.size() + hypothesis.size());
  const auto number = [&](std::span<const Word> words) {
    std::vector<std::uint32_t> numbered;
    numbered.reserve(words.size());
    for (const std::string_view word : words) {
      numbered.push_back(ids.try_emplace(word, static_cast<std::uint32_t>(ids.size())).first->second);
    }
    return numbered;
  };
  auto numbered_reference = number(reference);
  return {std::move(numbered_reference), number(hypothesis)};
}

// The edit-distance table of the two word lists, one row after another.
class DistanceTable {
 public:
  DistanceTable(std::span<const std::uint32_t> reference, std::span<const std::uint32_t> hypothesis)
      : columns_(hypothesis.size() + 1), cells_((reference.size() + 1) * columns_) {
    for (std::size_t j = 0; j < columns_; ++j) cells_[j] = static_cast<std::uint32_t>(j);
    for (std::size_t i = 1; i <= reference.size(); ++i) {
      const std::uint32_t* above = &cells_[(i - 1) * columns_];
      std::uint32_t* row = &cells_[i * columns_];
      const std::uint32_t word = reference[i - 1];
      std::uint32_t left = static_cast<std::uint32_t>(i);
      row[0] = left;
      for (std::size_t j = 1; j < columns_; ++j) {
        left = word == hypothesis[j - 1] ? above[j - 1] : 1 + std::min({above[j - 1], above[j], left});
        row[j] = left;
      }
    }
  }

  std::uint32_t at(std::size_t i, std::size_t j) const { return cells_[i * columns_ + j]; }

 private:
  std::size_t columns_;
  std::vector<std::uint32_t> cells_;
};

}  // namespace

std::string fold_arabic_letters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const Utf8Scalars scalars(text);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    const char32_t folded = fold_arabic_letter(*it);
    if (folded != *it || *it == REPLACEMENT_CHARACTER) {
      append_utf8(out, folded);
    } else {
      out.append(text.substr(it.offset(), it.next_offset() - it.offset()));
    }
  }
  return out;
}

std::string normalize_for_wer(std::string_view text) {
  return collapse_whitespace(lower_case(remove_punctuation(fold_arabic_letters(nfc(text)))));
}

WerScore word_error_rate(std::string_view reference, std::string_view hypothesis) {
  const auto reference_text = normalize_for_wer(reference);
  const auto hypothesis_text = normalize_for_wer(hypothesis);
  const auto reference_words = split_words(reference_text);
  const auto hypothesis_words = split_words(hypothesis_text);

  WerScore score;
  if (reference_words.empty()) {
    score.insertions = hypothesis_words.size();
    score.rate = hypothesis_words.empty() ? 0.0 : 1.0;
    return score;
  }

  const auto [r, h] = number_words<std::string_view>(reference_words, hypothesis_words);

  // Walk back from the last cell; the order of the tests decides how
  // alignments of equal cost are counted.
  const DistanceTable d(r, h);
  std::size_t i = r.size();
  std::size_t j = h.size();
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && r[i - 1] == h[j - 1] && d.at(i, j) == d.at(i - 1, j - 1)) {
      --i;
      --j;
    } else if (i > 0 && j > 0 && d.at(i, j) == d.at(i - 1, j - 1) + 1) {
      ++score.substitutions;
      --i;
      --j;
    } else if (i > 0 && d.at(i, j) == d.at(i - 1, j) + 1) {
      ++score.deletions;
      --i;
    } else {
      ++score.insertions;
      --j;
    }
  }
  score.reference_words = r.size();
  score.rate = static_cast<double>(score.substitutions + score.deletions + score.insertions) /
               static_cast<double>(score.reference_words);
  return score;
}

std::vector<std::string> normalized_words(std::string_view text) {
  const auto normalized = normalize_for_wer(text);
  std::vector<std::string> words;
  for (const auto word : split_words(normalized)) words.emplace_back(word);
  return words;
}

std::vector<double> tail_error_rates(std::span<const std::string> reference, std::span<const std::string> hypothesis) {
  const auto [r, h] = number_words<std::string>(reference, hypothesis);
  const std::size_t n = r.size();
  const std::size_t m = h.size();
  // The table runs backwards: cell j of the row for i is the edit distance
  // between the reference's words from i on and the hypothesis's from j on, so
  // cell 0 of each row is one tail's distance from the whole hypothesis. Only
  // the row below is needed.
  std::vector<std::uint32_t> below(m + 1);
  std::vector<std::uint32_t> row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) below[j] = static_cast<std::uint32_t>(m - j);
  std::vector<double> rates(n);
  for (std::size_t i = n; i-- > 0;) {
    row[m] = static_cast<std::uint32_t>(n - i);
    for (std::size_t j = m; j-- > 0;) {
      row[j] = r[i] == h[j] ? below[j + 1] : 1 + std::min({below[j + 1], below[j], row[j + 1]});
    }
    rates[i] = static_cast<double>(row[0]) / static_cast<double>(n - i);
    std::swap(row, below);
  }
  return rates;
}

std::vector<double> head_error_rates(std::span<const std::string> reference, std::span<const std::string> hypothesis) {
  const auto [r, h] = number_words<std::string>(reference, hypothesis);
  const std::size_t n = r.size();
  const std::size_t m = h.size();
  // The usual table, row by row: the last cell of the row for i is the edit
  // distance between the reference's first i words and the whole hypothesis.
  // Only the row above is needed.
  std::vector<std::uint32_t> above(m + 1);
  std::vector<std::uint32_t> row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) above[j] = static_cast<std::uint32_t>(j);
  std::vector<double> rates(n);
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = static_cast<std::uint32_t>(i);
    for (std::size_t j = 1; j <= m; ++j) {
      row[j] = r[i - 1] == h[j - 1] ? above[j - 1] : 1 + std::min({above[j - 1], above[j], row[j - 1]});
    }
    rates[i - 1] = static_cast<double>(row[m]) / static_cast<double>(i);
    std::swap(row, above);
  }
  return rates;
}

SelfTestWordCounts self_test_word_counts(std::string_view expected, std::string_view heard) {
  const auto score = word_error_rate(expected, heard);
  const auto missed = score.substitutions + score.deletions;
  return {.correct = score.reference_words > missed ? score.reference_words - missed : 0,
          .total = score.reference_words};
}

}  // namespace sprelo
