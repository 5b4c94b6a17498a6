#include "core/speech/file_audio_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "core/speech/audio.h"
#include "tests/support/assets.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"

namespace sprelo {
namespace {

using testing::eventually;

// A stereo file at 1 kHz: 10 frames to a 10 ms block, every sample distinct
// and never zero, so order, gaps and silence all show.
WavAudio numbered_audio(std::size_t frames) {
  WavAudio audio{.samples = {}, .channels = 2, .sample_rate = 1000};
  for (std::size_t i = 0; i < frames * 2; ++i) audio.samples.push_back(static_cast<float>(i + 1) / 1e5f);
  return audio;
}

// What the stream's data callback has been given.
struct Heard {
  std::mutex mutex;
  std::vector<std::vector<float>> blocks;

  AudioDataCallback callback() {
    return [this](std::span<const float> block) {
      std::lock_guard lock(mutex);
      blocks.emplace_back(block.begin(), block.end());
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return blocks.size();
  }
  std::vector<std::vector<float>> take() {
    std::lock_guard lock(mutex);
    return std::exchange(blocks, {});
  }
};

std::vector<float> joined(const std::vector<std::vector<float>>& blocks) {
  std::vector<float> all;
  for (const auto& block : blocks) all.insert(all.end(), block.begin(), block.end());
  return all;
}

std::unique_ptr<AudioInputStream> built(AudioHost& host, Heard& heard) {
  auto device = host.default_input_device();
  auto config = device->default_input_config();
  auto stream = device->build_input_stream(*config, heard.callback(), [](std::string_view) {});
  EXPECT_TRUE(stream.has_value());
  return std::move(*stream);
}

TEST(FileFedAudioHost, TheDeviceHasTheFilesFormatAndRefusesAnother) {
  auto host = file_fed_audio_host(numbered_audio(25));
  auto device = host->default_input_device();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->default_input_config(),
            (InputConfig{.channels = 2, .sample_rate = 1000, .sample_format = SampleFormat::F32}));
  auto other = device->build_input_stream({.channels = 1, .sample_rate = 1000}, [](auto) {}, [](auto) {});
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error(), "the file plays 2 channels at 1000 Hz only");
}

// Each play hears the file from its start in 10 ms blocks, the last one cut at
// the end, then silence; a pause stops it, whether the file had ended or not.
TEST(FileFedAudioHost, EachPlayHearsTheFileFromItsStartThenSilence) {
  const WavAudio audio = numbered_audio(25);
  auto host = file_fed_audio_host(audio);
  Heard heard;
  auto stream = built(*host, heard);

  struct Step {
    const char* what;
    std::size_t blocks_before_pause;
  };
  for (const Step& step : {Step{"past the end", 5}, Step{"again from the start", 5}, Step{"paused early", 1}}) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(stream->play());
    ASSERT_TRUE(eventually([&] { return heard.count() >= step.blocks_before_pause; }));
    ASSERT_TRUE(stream->pause());
    const auto blocks = heard.take();
    ASSERT_GE(blocks.size(), step.blocks_before_pause);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      // 25 frames: 10, 10, the last 5, then blocks of 10 silent frames.
      EXPECT_EQ(blocks[i].size(), i == 2 ? 10u : 20u) << "block " << i;
    }
    const std::vector<float> all = joined(blocks);
    const std::size_t file_part = std::min(all.size(), audio.samples.size());
    EXPECT_EQ(std::vector<float>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(file_part)),
              std::vector<float>(audio.samples.begin(), audio.samples.begin() + static_cast<std::ptrdiff_t>(file_part)));
    EXPECT_EQ(std::count(all.begin() + static_cast<std::ptrdiff_t>(file_part), all.end(), 0.0f),
              static_cast<std::ptrdiff_t>(all.size() - file_part));
  }

  // Nothing arrives once pause has returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(heard.count(), 0u);
}

// Playing again while playing starts over, as each recording's start does
// while instant capture keeps the stream running.
TEST(FileFedAudioHost, PlayingAgainWhilePlayingStartsOver) {
  const WavAudio audio = numbered_audio(100);
  auto host = file_fed_audio_host(audio);
  Heard heard;
  auto stream = built(*host, heard);
  ASSERT_TRUE(stream->play());
  ASSERT_TRUE(eventually([&] { return heard.count() >= 3; }));
  ASSERT_TRUE(stream->play());
  ASSERT_TRUE(eventually([&] { return heard.count() >= 6; }));
  ASSERT_TRUE(stream->pause());
  const auto blocks = heard.take();
  std::size_t restarts = 0;
  for (const auto& block : blocks) restarts += block.front() == audio.samples.front() ? 1 : 0;
  EXPECT_EQ(restarts, 2u);
}

// The file comes at the pace of a real device: a tenth of a second of it
// takes at least most of that long, however fast the machine.
TEST(FileFedAudioHost, TheFileArrivesAtTheDevicesPace) {
  auto host = file_fed_audio_host(numbered_audio(100));
  Heard heard;
  auto stream = built(*host, heard);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(stream->play());
  ASSERT_TRUE(eventually([&] { return heard.count() >= 10; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(85));
  ASSERT_TRUE(stream->pause());
}

TEST(FileFedAudioHost, OpensAFileOrSaysWhyNot) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "text.wav", "not audio at all");
  struct Case {
    std::filesystem::path path;
    std::string error_end;
  };
  for (const Case& c : {Case{dir.path() / "absent.wav", ""},
                        Case{dir.path() / "text.wav", "text.wav: not a WAV file"}}) {
    SCOPED_TRACE(c.path);
    auto host = file_fed_audio_host(c.path);
    ASSERT_FALSE(host.has_value());
    EXPECT_TRUE(host.error().starts_with(c.path.string() + ": ")) << host.error();
    EXPECT_TRUE(host.error().ends_with(c.error_end)) << host.error();
  }
}

// The real speech file makes a capture controller record it, through the same
// calls the engine makes for each recording.
TEST(FileFedAudioHost, ACaptureRecordsTheSpeechFile) {
  SPRELO_REQUIRE_ASSET("audio/jfk.wav");
  const auto jfk = testing::asset_path("audio/jfk.wav");
  auto host = file_fed_audio_host(jfk);
  ASSERT_TRUE(host.has_value()) << host.error();
  auto controller = open_input(**host);
  ASSERT_TRUE(controller.has_value()) << fmt_engine_error(controller.error());
  EXPECT_EQ((*controller)->channels(), 1);
  EXPECT_EQ((*controller)->sample_rate(), 16000u);
  ASSERT_TRUE((*controller)->begin_recording());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto samples = (*controller)->stop_capture();
  ASSERT_TRUE(samples.has_value());
  const auto file = read_wav(testing::read_file_bytes(jfk));
  ASSERT_TRUE(file.has_value());
  ASSERT_GE(samples->size(), 1600u);
  EXPECT_TRUE(std::equal(samples->begin(), samples->end(), file->samples.begin()));
}

}  // namespace
}  // namespace sprelo
