#pragma once
// The self-test card: three fixed sentences in the session's primary
// language for the user to dictate, and the score of what was heard.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace sprelo {

struct SelfTestSentences {
  std::string code;  // the primary language code as read, even when its list is the English one
  std::array<std::string_view, 3> sentences;

  bool operator==(const SelfTestSentences&) const = default;
};

struct SelfTestScore {
  std::uint64_t matched = 0;  // expected words neither replaced nor missing in what was heard
  std::uint64_t total = 0;    // words of the expected sentence

  bool operator==(const SelfTestScore&) const = default;
};

// The sentences for a language code; a code without a list of its own gets English.
std::array<std::string_view, 3> self_test_sentences_for(std::string_view code);

// The sentences for the session's primary language ("en" when none is set).
SelfTestSentences self_test_sentences();

// The most bytes `expected` and `heard` may each hold: the longest sentence
// of any list sixteen times over, room for a sentence read with words added,
// while the word table the score builds stays small.
std::size_t self_test_text_limit();

// Words that `heard` adds do not lower the score. Fails with "a self-test
// text can hold at most {} bytes" when either text is longer than the limit.
std::expected<SelfTestScore, std::string> self_test_score(std::string_view expected, std::string_view heard);

}  // namespace sprelo
