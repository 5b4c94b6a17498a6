#include "core/speech/stt.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <vector>

#include "core/speech/wav.h"
#include "tests/support/assets.h"
#include "tests/support/files.h"

namespace sprelo {
namespace {

// A complete English-only model with random weights: it decodes quickly and
// always to the same nonsense.
constexpr const char* RANDOM_MODEL = "models/random-s64-l1.en.bin";

std::vector<float> jfk_samples() {
  auto audio = read_wav(testing::read_file_bytes(testing::asset_path("audio/jfk.wav")));
  return audio ? audio->samples : std::vector<float>{};
}

WhisperModel load(const char* model) {
  auto loaded = load_whisper_model(testing::asset_path(model));
  EXPECT_TRUE(loaded.has_value()) << fmt_engine_error(loaded.error());
  return loaded.value_or(nullptr);
}

TEST(Stt, TellsMultilingualModelsFromEnglishOnlyOnes) {
  const struct {
    const char* model;
    bool multilingual;
  } cases[] = {
      {"models/for-tests-ggml-tiny.bin", true},
      {"models/for-tests-ggml-tiny.en.bin", false},
  };
  for (const auto& c : cases) {
    SPRELO_REQUIRE_ASSET(c.model);
    const WhisperModel model = load(c.model);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model_is_multilingual(model), c.multilingual) << c.model;
  }
}

TEST(Stt, AModelThatCannotBeLoadedIsAnSttError) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "corrupt.bin", "lmgg this is not a whisper model");
  testing::write_file_bytes(dir.path() / "empty.bin", "");
  for (const char* name : {"missing.bin", "corrupt.bin", "empty.bin"}) {
    auto model = load_whisper_model(dir.path() / name);
    ASSERT_FALSE(model.has_value()) << name;
    EXPECT_EQ(fmt_engine_error(model.error()), "stt: model load: Failed to create a new whisper context.") << name;
  }
#ifndef _WIN32
  auto model = load_whisper_model(dir.path() / "\xFF.bin");
  ASSERT_FALSE(model.has_value());
  EXPECT_EQ(fmt_engine_error(model.error()), "stt: model path is not valid UTF-8");
#endif
}

// ctest runs every test in a process of its own, so no model has been loaded
// before this one starts.
TEST(Stt, NoGraphicsBackendIsObservedUntilAModelHasLoaded) {
  SPRELO_REQUIRE_ASSET("models/for-tests-ggml-tiny.en.bin");
  if (observed_gpu_backend().kind != ObservedGpuBackend::Kind::NotObserved) {
    GTEST_SKIP() << "a model was loaded earlier in this process";
  }
  testing::TempDir dir;
  ASSERT_FALSE(load_whisper_model(dir.path() / "missing.bin").has_value());
  EXPECT_EQ(observed_gpu_backend().kind, ObservedGpuBackend::Kind::NotObserved);

  ASSERT_NE(load("models/for-tests-ggml-tiny.en.bin"), nullptr);
  EXPECT_EQ(observed_gpu_backend().kind, ObservedGpuBackend::Kind::NoneFound);
}

TEST(Stt, TranscribingTheSameAudioTwiceGivesTheSameText) {
  SPRELO_REQUIRE_ASSET(RANDOM_MODEL);
  SPRELO_REQUIRE_ASSET("audio/jfk.wav");
  const WhisperModel model = load(RANDOM_MODEL);
  ASSERT_NE(model, nullptr);
  const std::vector<float> samples = jfk_samples();

  auto first = transcribe(model, samples, 2, Language::English, "Sprelo");
  ASSERT_TRUE(first.has_value()) << fmt_engine_error(first.error());
  EXPECT_FALSE(first->text.empty());
  EXPECT_LE(first->no_speech_min, first->no_speech_max);

  auto second = transcribe_text(model, samples, 2, Language::English, "Sprelo");
  ASSERT_TRUE(second.has_value()) << fmt_engine_error(second.error());
  EXPECT_EQ(*second, first->text);
}

TEST(Stt, TwoThreadsCanTranscribeWithOneModelAtOnce) {
  SPRELO_REQUIRE_ASSET(RANDOM_MODEL);
  SPRELO_REQUIRE_ASSET("audio/jfk.wav");
  const WhisperModel model = load(RANDOM_MODEL);
  ASSERT_NE(model, nullptr);
  const std::vector<float> speech = jfk_samples();
  const std::vector<float> first_half(speech.begin(), speech.begin() + static_cast<std::ptrdiff_t>(speech.size() / 2));

  const auto run = [&](const std::vector<float>& samples) {
    return transcribe(model, samples, 2, Language::English, std::nullopt);
  };

  const auto alone_speech = run(speech);
  const auto alone_half = run(first_half);
  ASSERT_TRUE(alone_speech.has_value() && alone_half.has_value());

  auto speech_job = std::async(std::launch::async, run, std::cref(speech));
  auto half_job = std::async(std::launch::async, run, std::cref(first_half));
  EXPECT_EQ(speech_job.get(), alone_speech);
  EXPECT_EQ(half_job.get(), alone_half);
}

TEST(Stt, AClipTooShortForAnySegmentGivesAnEmptyTranscript) {
  SPRELO_REQUIRE_ASSET(RANDOM_MODEL);
  const WhisperModel model = load(RANDOM_MODEL);
  ASSERT_NE(model, nullptr);
  auto transcript = transcribe(model, std::vector<float>(1000, 0.0f), 2, Language::English, std::nullopt);
  ASSERT_TRUE(transcript.has_value()) << fmt_engine_error(transcript.error());
  EXPECT_EQ(*transcript, (Transcript{"", 0.0f, 0.0f}));
}

TEST(Stt, RefusesWhatWhisperCannotDecode) {
  SPRELO_REQUIRE_ASSET("models/for-tests-ggml-tiny.en.bin");
  const WhisperModel model = load("models/for-tests-ggml-tiny.en.bin");
  ASSERT_NE(model, nullptr);
  const std::vector<float> second(16000, 0.0f);
  const struct {
    std::span<const float> samples;
    int threads;
    const char* error;
  } cases[] = {
      {{}, 2, "stt: full: Input sample buffer was empty."},
      {second, 0, "stt: thread count must be at least 1, got 0"},
      {second, -4, "stt: thread count must be at least 1, got -4"},
  };
  for (const auto& c : cases) {
    auto transcript = transcribe(model, c.samples, c.threads, Language::English, std::nullopt);
    ASSERT_FALSE(transcript.has_value()) << c.error;
    EXPECT_EQ(fmt_engine_error(transcript.error()), c.error);
  }
}

}  // namespace
}  // namespace sprelo
