#include "core/speech/vad.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/os/os.h"
#include "core/speech/vad_model_bytes.h"
#include "core/speech/wav.h"
#include "tests/support/assets.h"
#include "tests/support/files.h"

namespace sprelo {
namespace {

std::string embedded_bytes() {
  const auto bytes = embedded_vad_model();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<float> wav_samples(const char* asset) {
  auto audio = read_wav(testing::read_file_bytes(testing::asset_path(asset)));
  return audio ? audio->samples : std::vector<float>{};
}

TEST(InstallVadModel, WritesTheEmbeddedModelUnlessACopyOfTheRightSizeIsThere) {
  const std::string right_size_other(VAD_MODEL_BYTES, 'x');
  const std::string one_byte_short(VAD_MODEL_BYTES - 1, 'x');
  const struct {
    const char* what;
    std::optional<std::string> installed_before;
    std::optional<std::string> staging_before;
    bool keeps_the_copy;
  } cases[] = {
      {"first start", std::nullopt, std::nullopt, false},
      {"right size, other content", right_size_other, std::nullopt, true},
      {"one byte short", one_byte_short, std::nullopt, false},
      {"staging file left by a cut-off start", std::nullopt, std::string("partial"), false},
  };
  ASSERT_EQ(embedded_vad_model().size(), VAD_MODEL_BYTES);
  for (const auto& c : cases) {
    testing::TempDir dir;
    const auto data_dir = dir.path() / "data";
    const auto model = data_dir / "vad" / "ggml-silero-v6.2.0.bin";
    const auto staging = data_dir / "vad" / "ggml-silero-v6.2.0.partial";
    if (c.installed_before || c.staging_before) std::filesystem::create_directories(data_dir / "vad");
    if (c.installed_before) testing::write_file_bytes(model, *c.installed_before);
    if (c.staging_before) testing::write_file_bytes(staging, *c.staging_before);

    auto installed = install_vad_model(data_dir);
    ASSERT_TRUE(installed.has_value()) << c.what << ": " << installed.error();
    EXPECT_EQ(*installed, model) << c.what;
    const auto content = read_file(model);
    ASSERT_TRUE(content.has_value()) << c.what;
    // Compared as a flag: a mismatch of 885,098 bytes is no use printed.
    EXPECT_TRUE(*content == (c.keeps_the_copy ? right_size_other : embedded_bytes())) << c.what;
    EXPECT_FALSE(std::filesystem::exists(staging)) << c.what;
  }
}

TEST(InstallVadModel, FailsWithTheFileSystemErrorWhenTheFolderCannotBeMade) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "data", "a file where the data directory should be");
  auto installed = install_vad_model(dir.path() / "data");
  ASSERT_FALSE(installed.has_value());
  EXPECT_TRUE(installed.error().starts_with("create " + (dir.path() / "data" / "vad").string() + ": "))
      << installed.error();

  auto model = load_vad(dir.path() / "data");
  ASSERT_FALSE(model.has_value());
  EXPECT_EQ(model.error(), "staging the model failed: " + installed.error());
}

TEST(DetectSpeech, FindsTheSpeechInARealRecordingEveryTimeItIsChecked) {
  SPRELO_REQUIRE_ASSET("audio/jfk.wav");
  testing::TempDir dir;
  auto model = load_vad(dir.path());
  ASSERT_TRUE(model.has_value()) << model.error();
  const std::vector<float> samples = wav_samples("audio/jfk.wav");

  // Four phrases: 0.32-2.27, 3.27-4.41, 5.38-7.68 and 8.16-10.62 s. The
  // second check runs on what the first left behind in the model's context.
  std::vector<VadReport> reports;
  for (int check = 0; check < 2; ++check) {
    auto report = detect_speech(*model, samples);
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(report->segments, 4);
    EXPECT_TRUE(report->has_speech);
    EXPECT_NEAR(report->speech_ms, 7850.0f, 100.0f);
    EXPECT_GT(report->max_prob, 0.9f);
    EXPECT_GT(report->took_ms, 0.0f);
    reports.push_back(*report);
  }
  EXPECT_EQ(reports[1].speech_ms, reports[0].speech_ms);
  EXPECT_FLOAT_EQ(reports[1].max_prob, reports[0].max_prob);
}

TEST(DetectSpeech, FindsNoSpeechInSilenceOrAToneAndStillReportsTheHighestProbability) {
  SPRELO_REQUIRE_ASSET("audio/tone440_1s_16k.wav");
  testing::TempDir dir;
  auto model = load_vad(dir.path());
  ASSERT_TRUE(model.has_value()) << model.error();

  const struct {
    const char* what;
    std::vector<float> samples;
  } cases[] = {
      {"a second of digital silence", std::vector<float>(16000, 0.0f)},
      {"a second of a 440 Hz tone", wav_samples("audio/tone440_1s_16k.wav")},  // highest frame about 0.01
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.samples.empty()) << c.what;
    auto report = detect_speech(*model, c.samples);
    ASSERT_TRUE(report.has_value()) << c.what << ": " << report.error();
    EXPECT_EQ(report->segments, 0) << c.what;
    EXPECT_EQ(report->speech_ms, 0.0f) << c.what;
    EXPECT_FALSE(report->has_speech) << c.what;
    EXPECT_GT(report->max_prob, 0.0f) << c.what;
    EXPECT_LT(report->max_prob, VAD_THRESHOLD) << c.what;
  }

  auto nothing = detect_speech(*model, {});
  ASSERT_TRUE(nothing.has_value()) << nothing.error();
  EXPECT_EQ(nothing->max_prob, 0.0f);
  EXPECT_FALSE(nothing->has_speech);
}

}  // namespace
}  // namespace sprelo
