#include "core/cleanup/guardrails.h"

#include <gtest/gtest.h>

#include <format>
#include <string>
#include <vector>

namespace sprelo {
namespace {

const std::vector<Language> EN = {Language::English};
const std::vector<Language> UR = {Language::Urdu};
const std::vector<Language> HI = {Language::Hindi};
const std::vector<Language> EN_UR = {Language::English, Language::Urdu};

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// `count` distinct four-letter words, "w000 w001 ...": 5 × count − 1 characters.
std::string numbered_words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::format("{}w{:03}", i > 0 ? " " : "", i);
  return text;
}

// The numbered words with the first `count` after w000 changed into words of the same length.
std::string with_substitutions(int words, int count) {
  auto text = numbered_words(words);
  for (int i = 1; i <= count; ++i) text[static_cast<std::size_t>(i) * 5] = 'x';
  return text;
}

constexpr std::string_view LATIN_9 = "abcd efgh ijkl mnop qrst uvwx yzab cdef ghij";  // 9 words, 36 letters
constexpr std::string_view LATIN_8 = "abcd efgh ijkl mnop qrst uvwx yzab cdef";       // 8 words, 32 letters
constexpr std::string_view BEH = "\u0628";                                             // one Arabic letter
constexpr std::string_view URDU_SENTENCE = "\u0645\u06CC\u06BA \u06A9\u0644 \u0628\u0627\u0632\u0627\u0631 \u06AF\u06CC\u0627 \u062A\u06BE\u0627";

TEST(Guardrails, CheckCleanedText) {
  using enum GuardrailVerdict;
  const std::string arabic_words = repeat(" " + repeat(BEH, 4), 4);  // 16 Arabic letters
  const std::string urdu_ten = repeat(BEH, 4) + repeat(" " + repeat(BEH, 4), 9);
  const std::string urdu_nine = repeat(BEH, 4) + repeat(" " + repeat(BEH, 4), 8);
  const struct {
    const char* what;
    std::string raw;
    std::string out;
    std::vector<Language> languages;
    GuardrailVerdict expected;
  } cases[] = {
      {"only white space", "please fix the report", " \n\t", EN, Content},
      {"refusal", "please fix the report", "I'm sorry, but I can't do that.", EN, Content},
      {"refusal phrase anywhere", "please fix the report", "Sure. As an AI language model I fixed it.", EN, Content},
      {"preamble", "please fix the report", "As an AI, I fixed the report", EN, Content},
      {"typographic apostrophe reads as the prefix's", "please fix the report", "I\u2019m sorry, the report", EN,
       Content},
      {"refusal with typographic apostrophes", "please fix the report", "I\u2019m sorry, but I can\u2019t help.", EN,
       Content},
      {"preamble with an opening quote mark", "please fix the report", "Here\u2018s the repaired text: fix it", EN,
       Content},
      {"repair with typographic apostrophes", "i don't think we can't go but it's fine to wait",
       "I don\u2019t think we can\u2019t go, but it\u2019s fine to wait.", EN, None},
      {"repair with typographic quotes", "he said \"hold on\" and left", "He said \u201Chold on\u201D and left.", EN,
       None},
      {"a dictation that starts like a refusal", "I'm sorry I missed your call", "I'm sorry I missed your call.", EN,
       None},
      {"a refusal other than the dictation's opening", "I'm sorry I missed your call", "I cannot help with that call",
       EN, Content},
      {"a prefix matches only whole words", "as one airline we fly daily", "As an airline, we fly daily.", EN, None},

      {"Latin into Devanagari, whatever the languages", "the meeting is on monday",
       "\u092C\u0948\u0920\u0915 \u0938\u094B\u092E\u0935\u093E\u0930 \u0915\u094B \u0939\u0948", HI, Translated},
      {"raw Arabic share below 0.05", std::string(LATIN_9) + " " + repeat(BEH, 1),
       std::string(LATIN_9) + " " + repeat(BEH, 1) + " " + repeat(BEH, 12), EN, Translated},
      {"raw Arabic share at 0.05", std::string(LATIN_9) + " " + repeat(BEH, 2),
       std::string(LATIN_9) + " " + repeat(BEH, 2) + " " + repeat(BEH, 12), EN, None},
      {"out Arabic share at 0.2", std::string(LATIN_8), std::string(LATIN_8) + " " + repeat(BEH, 8), EN, None},
      {"out Arabic share above 0.2", std::string(LATIN_8), std::string(LATIN_8) + " " + repeat(BEH, 9), EN,
       Translated},
      {"Urdu into English with English configured", std::string(URDU_SENTENCE), "I went to the market yesterday",
       EN_UR, Translated},
      {"Urdu into English with only Urdu configured", std::string(URDU_SENTENCE), "I went to the market yesterday",
       UR, Translated},
      {"unconfigured dominant script at 0.2 of raw", "abcd" + arabic_words,
       "abcd" + arabic_words + " efgh ijkl mnop qrst uvwx yzab", UR, Long},
      {"unconfigured dominant script below 0.2 of raw", "abc" + arabic_words,
       "abc" + arabic_words + " efgh ijkl mnop qrst uvwx yzab", UR, Translated},
      {"unconfigured Devanagari at 0.05", urdu_ten, urdu_nine + " " + repeat(BEH, 2) + " \u0915\u0915", UR, None},
      {"unconfigured Devanagari above 0.05", urdu_ten, urdu_nine + " " + repeat(BEH, 1) + " \u0915\u0915", UR,
       Translated},
      {"raw Arabic share at 0.6", repeat(BEH, 6) + " abcd", "abcd efgh", EN_UR, Rewritten},
      {"raw Arabic share above 0.6", repeat(BEH, 7) + " abcd", "abcd efgh", EN_UR, Translated},
      {"out keeps 0.05 of the raw's script", repeat(BEH, 7) + " abcd", std::string(BEH) + " abcd efgh ijkl mnop qrs",
       EN_UR, Long},
      {"out keeps below 0.05 of the raw's script", repeat(BEH, 7) + " abcd",
       std::string(BEH) + " abcd efgh ijkl mnop qrst", EN_UR, Translated},

      // Past the length check an output of the first whole words is a dropped
      // ending; one cut inside a word matches no raw word and passes.
      {"10 words, below 0.4", numbered_words(10), numbered_words(10).substr(0, 19), EN, Short},
      {"10 words, above 0.4", numbered_words(10), numbered_words(10).substr(0, 20), EN, Truncated},
      {"16 words, below 0.412", numbered_words(16), numbered_words(16).substr(0, 32), EN, Short},
      {"16 words, above 0.412", numbered_words(16), numbered_words(16).substr(0, 33), EN, None},
      {"39 words, below 0.688", numbered_words(39), numbered_words(39).substr(0, 133), EN, Short},
      {"39 words, above 0.688", numbered_words(39), numbered_words(39).substr(0, 134), EN, Truncated},
      {"below 1.3", numbered_words(16), numbered_words(16) + " " + std::string(22, 'x'), EN, None},
      {"above 1.3", numbered_words(16), numbered_words(16) + " " + std::string(23, 'x'), EN, Long},

      {"dropped head holds a real word", "um so the budget is approved for march", "The budget is approved for March.",
       EN, Truncated},
      {"dropped head is a hesitation", "um the the budget is approved for march", "The budget is approved for March.",
       EN, None},
      {"tail differs by 1 of 7 words", "so the cost is now fully approved today", "The cost is fully approved today.",
       EN, Truncated},
      {"tail differs by 1 of 6 words", "so the cost is now fully approved", "The cost is fully approved.", EN, None},
      {"dropped head holds a correction marker", "the report no the budget is approved for march",
       "The budget is approved for March.", EN, None},
      {"dropped head without a marker", "the report and the budget is approved for march",
       "The budget is approved for March.", EN, Truncated},
      {"dropped Urdu hesitation",
       "\u0627\u0645\u0645 \u06A9\u06CC\u0627 \u06A9\u06C1\u062A\u06D2 \u06C1\u06CC\u06BA \u0648\u06C1 \u062F\u06A9\u0627\u0646 "
       "\u0628\u0646\u062F \u062A\u06BE\u06CC",
       "\u0648\u06C1 \u062F\u06A9\u0627\u0646 \u0628\u0646\u062F \u062A\u06BE\u06CC\u06D4", UR, None},
      {"dropped ending holds real words", "send the report to Anna and copy the whole team",
       "Send the report to Anna.", EN, Truncated},
      {"dropped ending is a hesitation", "send the report to Anna um", "Send the report to Anna.", EN, None},
      {"dropped ending is a lone mark", "send the report to Anna \u2014", "Send the report to Anna.", EN, None},
      {"head differs by 1 of 7 words", "the cost is now fully approved today so", "The cost is fully approved today.",
       EN, Truncated},
      {"head differs by 1 of 6 words", "the cost is now fully approved so", "The cost is fully approved.", EN, None},
      {"three words are never truncated", "so the cost", "The cost.", EN, None},
      {"out's first word folds to nothing", "so \u2014 the cost is now fully approved today",
       "\u2014 the cost is fully approved today", EN, None},

      {"same script, other language", "see you tomorrow", "hasta ma\u00F1ana amigo", EN, Rewritten},
      {"substitutions at 0.2", numbered_words(10), with_substitutions(10, 2), EN, None},
      {"substitutions above 0.2", numbered_words(10), with_substitutions(10, 3), EN, Rewritten},
      {"only case and punctuation", "hello world how are you", "Hello, world! How are you?", EN, None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(guardrail_verdict_word(check_cleaned_text(c.raw, c.out, c.languages)), guardrail_verdict_word(c.expected))
        << c.what;
  }
}

TEST(Guardrails, VerdictWords) {
  using enum GuardrailVerdict;
  const std::vector<std::string_view> words = {
      guardrail_verdict_word(None),        guardrail_verdict_word(Short),     guardrail_verdict_word(Long),
      guardrail_verdict_word(Content),     guardrail_verdict_word(Translated), guardrail_verdict_word(Implausible),
      guardrail_verdict_word(Rewritten),   guardrail_verdict_word(Truncated),
  };
  EXPECT_EQ(words, (std::vector<std::string_view>{"none", "short", "long", "content", "translated", "implausible",
                                                  "rewritten", "truncated"}));
}

TEST(Guardrails, StripNoiseAnnotations) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"hello [Music] world (laughs)", "hello  world "},
      {"see (appendix B)", "see (appendix B)"},
      {"a [b", "a [b"},
      {"hi (pause", "hi (pause"},
      {"[music (x)] ok", "[music (x)] ok"},
      {"(music [x]) ok", "(music [x]) ok"},
      {"[ BLANK_AUDIO ]", ""},
      {"a ) [silence] b", "a )  b"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_noise_annotations(c.text), c.expected) << c.text;

  EXPECT_FALSE(has_spoken_letters("[Music] (laughs)"));
  EXPECT_FALSE(has_spoken_letters("123 ..."));
  EXPECT_TRUE(has_spoken_letters("[Music] ok"));
  EXPECT_TRUE(has_spoken_letters("\u03A9"));
}

TEST(Guardrails, VocabularyEcho) {
  const std::string vocabulary = "Kubernetes, PostgreSQL, Sprelo";
  const struct {
    const char* what;
    std::string transcript;
    std::string vocabulary;
    bool expected;
  } cases[] = {
      {"two words", "Kubernetes PostgreSQL", vocabulary, false},
      {"three words of the prompt", "Kubernetes. PostgreSQL Sprelo!", vocabulary, true},
      {"starts inside a prompt word", "netes postgresql sprelo", vocabulary, true},
      {"words of the prompt in another order", "Sprelo Kubernetes PostgreSQL", vocabulary, false},
      {"empty folded words are left out", "\u2014 Kubernetes - PostgreSQL", vocabulary, false},
      {"empty prompt", "one two three", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_vocabulary_echo(c.transcript, c.vocabulary), c.expected) << c.what;
  EXPECT_EQ(normalize_for_echo(" Hello, \u2014  World! "), "hello world");
}

TEST(Guardrails, ScriptChecks) {
  using enum GuardrailVerdict;
  const std::string greek = "\u03B1\u03B2\u03B3";
  const struct {
    const char* what;
    std::string text;
    std::vector<Language> languages;
    GuardrailVerdict expected;
  } plausible[] = {
      {"no letters", "123 !", EN, None},
      {"a configured script", "hello", EN, None},
      {"no configured script", "hello", UR, Implausible},
      {"other letters at 0.15", std::string(17, 'a') + greek, EN, None},
      {"other letters above 0.15", std::string(16, 'a') + greek, EN, Implausible},
  };
  for (const auto& c : plausible) {
    EXPECT_EQ(guardrail_verdict_word(check_script_plausible(c.text, c.languages)), guardrail_verdict_word(c.expected))
        << c.what;
  }

  const std::string devanagari = "\u0928\u092E\u0938\u094D\u0924\u0947";
  const std::string bengali = "\u09A8\u09AE\u09B8\u09CD\u0995\u09BE\u09B0";
  const struct {
    const char* what;
    std::string text;
    Language language;
    bool expected;
  } wrong[] = {
      {"Devanagari for English", devanagari, Language::English, true},
      {"Devanagari for Hindi", devanagari, Language::Hindi, false},
      {"Arabic for Hindi", std::string(URDU_SENTENCE), Language::Hindi, true},
      {"Bengali for Urdu", bengali, Language::Urdu, true},
      {"some of the own script", "hello " + devanagari, Language::English, false},
      {"Latin never counts", "hello", Language::Hindi, false},
      {"only other letters", greek, Language::English, false},
      {"no letters", "", Language::English, false},
      {"Arabic at 0.05", std::string(19, 'a') + std::string(BEH), Language::Hindi, false},
      {"Arabic above 0.05", std::string(18, 'a') + std::string(BEH), Language::Hindi, true},
  };
  for (const auto& c : wrong) EXPECT_EQ(is_wrong_script_for_language(c.text, c.language), c.expected) << c.what;
}

}  // namespace
}  // namespace sprelo
