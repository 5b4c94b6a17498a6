#include "core/speech/stt_decoding.h"

#include <whisper.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace sprelo {
namespace {

using namespace std::string_view_literals;

TEST(DecodingChoices, PassesTheLanguageCodeAndOnlyAPromptThatIsNotBlank) {
  const struct {
    const char* what;
    Language language;
    std::optional<std::string_view> prompt;
    DecodingChoices choices;
  } cases[] = {
      {"no prompt", Language::Urdu, std::nullopt, {4, "ur", std::nullopt}},
      {"empty prompt", Language::English, "", {4, "en", std::nullopt}},
      {"blanks only", Language::Bengali, " \t\n\xE3\x80\x80", {4, "bn", std::nullopt}},
      {"kept untrimmed", Language::French, " Sprelo, Anthropic ", {4, "fr", " Sprelo, Anthropic "}},
      {"cut at a NUL", Language::Spanish, "Sprelo\0 tail"sv, {4, "es", "Sprelo"}},
      {"blank before a NUL", Language::Hindi, "  \0Sprelo"sv, {4, "hi", std::nullopt}},
  };
  for (const auto& c : cases) {
    auto choices = decoding_choices(4, c.language, c.prompt);
    ASSERT_TRUE(choices.has_value()) << c.what;
    EXPECT_EQ(*choices, c.choices) << c.what;
  }
}

TEST(DecodingChoices, RefusesAThreadCountBelowOne) {
  for (const int threads : {0, -1}) {
    auto choices = decoding_choices(threads, Language::English, std::nullopt);
    ASSERT_FALSE(choices.has_value());
    EXPECT_EQ(fmt_engine_error(choices.error()),
              "stt: thread count must be at least 1, got " + std::to_string(threads));
  }
}

TEST(DecodingChoices, BecomeTheLibraryGreedyDefaultsWithTheProgramsChanges) {
  const DecodingChoices choices{3, "ar", "Sprelo"};
  const whisper_full_params params = whisper_decoding_params(choices);
  const whisper_full_params defaults = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);

  EXPECT_EQ(params.strategy, WHISPER_SAMPLING_GREEDY);
  EXPECT_EQ(params.greedy.best_of, 1);
  EXPECT_EQ(params.n_threads, 3);
  EXPECT_STREQ(params.language, "ar");
  EXPECT_STREQ(params.initial_prompt, "Sprelo");
  EXPECT_TRUE(params.no_context);
  EXPECT_FALSE(params.print_special || params.print_progress || params.print_realtime || params.print_timestamps);
  EXPECT_TRUE(params.suppress_blank);
  // Translation, temperature fallback and thresholds stay as the library has them.
  EXPECT_EQ(params.translate, defaults.translate);
  EXPECT_EQ(params.detect_language, defaults.detect_language);
  EXPECT_EQ(params.temperature, defaults.temperature);
  EXPECT_EQ(params.temperature_inc, defaults.temperature_inc);
  EXPECT_EQ(params.entropy_thold, defaults.entropy_thold);
  EXPECT_EQ(params.logprob_thold, defaults.logprob_thold);
  EXPECT_EQ(params.no_speech_thold, defaults.no_speech_thold);
  EXPECT_EQ(params.no_timestamps, defaults.no_timestamps);

  EXPECT_EQ(whisper_decoding_params({1, "en", std::nullopt}).initial_prompt, nullptr);
}

TEST(CpuContextParams, KeepTheModelOnTheCpuWithoutFlashAttentionOrTokenTimestamps) {
  const whisper_context_params params = whisper_cpu_context_params();
  EXPECT_FALSE(params.use_gpu);
  EXPECT_FALSE(params.flash_attn);
  EXPECT_FALSE(params.dtw_token_timestamps);
}

TEST(TranscriptFromSegments, JoinsTheSegmentsAndKeepsTheUsableOnes) {
  const float nan = std::nanf("");
  const struct {
    const char* what;
    std::vector<SegmentReading> segments;
    Transcript transcript;
  } cases[] = {
      {"no segments", {}, {"", 0.0f, 0.0f}},
      {"joined as they are",
       {{" Hello", 0.25f}, {" world.", 0.5f}, {" ", 0.125f}},
       {" Hello world. ", 0.125f, 0.5f}},
      {"a character split between two segments",
       {{"caf\xC3", 0.5f}, {"\xA9!", 0.5f}},
       {"caf\xC3\xA9!", 0.5f, 0.5f}},
      {"an invalid segment is dropped", {{"a", 0.5f}, {"\xFF\xFE", 0.5f}, {"c", 0.5f}}, {"ac", 0.5f, 0.5f}},
      {"a segment without text is dropped", {{std::nullopt, 0.5f}, {"b", 0.5f}}, {"b", 0.5f, 0.5f}},
      {"an unusable probability is ignored", {{"a", nan}, {"b", 0.75f}}, {"ab", 0.75f, 0.75f}},
      {"no usable probability", {{"a", nan}}, {"a", 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    auto transcript = transcript_from_segments(c.segments);
    ASSERT_TRUE(transcript.has_value()) << c.what;
    EXPECT_EQ(*transcript, c.transcript) << c.what;
  }
}

TEST(TranscriptFromSegments, FailsWhenNoSegmentIsUsableText) {
  const std::vector<SegmentReading> segments = {{"\xFF", 0.5f}, {"\xC3", 0.5f}, {std::nullopt, 0.5f}};
  auto transcript = transcript_from_segments(segments);
  ASSERT_FALSE(transcript.has_value());
  EXPECT_EQ(fmt_engine_error(transcript.error()), "stt: all 3 segment(s) failed UTF-8 decode; no usable transcript");
}

}  // namespace
}  // namespace sprelo
