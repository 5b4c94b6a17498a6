#include "app/commands/self_test.h"

#include <algorithm>
#include <format>

#include "core/cleanup/wer.h"
#include "core/store/runtime_services.h"

namespace sprelo {
namespace {

struct SentenceList {
  std::string_view code;
  std::array<std::string_view, 3> sentences;
};

// The first list is English, which every other code falls back to.
constexpr std::array<SentenceList, 6> SENTENCE_LISTS{{
    {"en", {"The weather is lovely today", "I will go to the market this evening", "Please call me back tomorrow"}},
    {"fr", {"Il fait très beau aujourd'hui", "Ce soir je vais au marché", "Appelle-moi demain s'il te plaît"}},
    {"es", {"Hoy hace muy buen tiempo", "Esta tarde voy al mercado", "Por favor llámame mañana"}},
    {"ar", {"الطقس جميل جدا اليوم", "سأذهب إلى السوق في المساء", "من فضلك اتصل بي غدا"}},
    {"hi", {"आज मौसम बहुत अच्छा है", "मैं शाम को बाज़ार जाऊँगा", "कृपया मुझे कल फ़ोन करें"}},
    {"ur", {"آج موسم بہت اچھا ہے", "میں شام کو بازار جاؤں گا", "براہ کرم مجھے کل فون کریں"}},
}};

// How many times the longest sentence a scored text may be.
constexpr std::size_t TEXT_LIMIT_MARGIN = 16;

constexpr std::size_t longest_sentence_bytes() {
  std::size_t longest = 0;
  for (const SentenceList& list : SENTENCE_LISTS) {
    for (const std::string_view sentence : list.sentences) longest = std::max(longest, sentence.size());
  }
  return longest;
}

}  // namespace

std::size_t self_test_text_limit() { return longest_sentence_bytes() * TEXT_LIMIT_MARGIN; }

std::array<std::string_view, 3> self_test_sentences_for(std::string_view code) {
  for (const SentenceList& list : SENTENCE_LISTS) {
    if (list.code == code) return list.sentences;
  }
  return SENTENCE_LISTS.front().sentences;
}

SelfTestSentences self_test_sentences() {
  std::string code = session_primary_language();
  const auto sentences = self_test_sentences_for(code);
  return {std::move(code), sentences};
}

std::expected<SelfTestScore, std::string> self_test_score(std::string_view expected, std::string_view heard) {
  // The score compares every word with every word, so a page must not hand
  // it texts of any length on the main thread.
  const std::size_t limit = self_test_text_limit();
  if (expected.size() > limit || heard.size() > limit) {
    return std::unexpected(std::format("a self-test text can hold at most {} bytes", limit));
  }
  const SelfTestWordCounts counts = self_test_word_counts(expected, heard);
  return SelfTestScore{counts.correct, counts.total};
}

}  // namespace sprelo
