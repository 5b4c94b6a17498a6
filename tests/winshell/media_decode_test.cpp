#include "winshell/media_decode.h"

#include <gtest/gtest.h>

#include <deque>
#include <format>
#include <optional>
#include <vector>

#include "core/speech/wav.h"
#include "tests/support/assets.h"
#include "tests/support/files.h"

namespace sprelo {
namespace {

constexpr MediaResult FAILS = static_cast<MediaResult>(0x80070005u);

// One answer of the scripted reader to ReadSample.
struct ScriptedRead {
  MediaResult read = 0;
  std::uint32_t flags = 0;
  std::optional<std::vector<std::uint8_t>> bytes{};
  MediaResult convert = 0;
  MediaResult lock = 0;
  std::optional<MediaAudioFormat> format_now{};  // the stream's format from this read on
  MediaResult format_read = 0;                 // reading the format from this read on fails
};

// What the system does, step by step; the reads end with the end of the stream.
struct Script {
  bool apartment = true;
  MediaResult startup = 0;
  std::optional<MediaResult> open{};  // set: opening fails with it (0: no reader and no failure)
  MediaResult select = 0;
  MediaResult create = 0;
  MediaResult set = 0;
  MediaResult format_read = 0;
  MediaAudioFormat format{1, 16000};
  std::vector<ScriptedRead> reads{};
};

struct Calls {
  int shutdowns = 0;
  int apartment_releases = 0;
  int locks = 0;
  int unlocks = 0;
};

class ScriptedBuffer final : public MediaBuffer {
 public:
  ScriptedBuffer(const ScriptedRead& read, Calls& calls) : read_(read), calls_(calls) {}
  std::expected<std::span<const std::uint8_t>, MediaResult> lock() override {
    if (read_.lock != 0) return std::unexpected(read_.lock);
    ++calls_.locks;
    return std::span<const std::uint8_t>(*read_.bytes);
  }
  MediaResult unlock() override {
    ++calls_.unlocks;
    return FAILS;  // ignored by the loop
  }

 private:
  const ScriptedRead& read_;
  Calls& calls_;
};

class ScriptedSample final : public MediaSample {
 public:
  ScriptedSample(const ScriptedRead& read, Calls& calls) : read_(read), calls_(calls) {}
  std::expected<std::unique_ptr<MediaBuffer>, MediaResult> convert_to_contiguous_buffer() override {
    if (read_.convert != 0) return std::unexpected(read_.convert);
    return std::make_unique<ScriptedBuffer>(read_, calls_);
  }

 private:
  const ScriptedRead& read_;
  Calls& calls_;
};

class ScriptedReader final : public MediaSourceReader {
 public:
  ScriptedReader(const Script& script, Calls& calls)
      : script_(script), calls_(calls), format_(script.format), format_read_(script.format_read) {}
  MediaResult deselect_all_streams() override { return FAILS; }  // ignored by the loop
  MediaResult select_first_audio_stream() override { return script_.select; }
  MediaResult create_pcm16_media_type() override { return script_.create; }
  MediaResult set_current_media_type() override { return script_.set; }
  std::expected<MediaAudioFormat, MediaResult> current_audio_format() override {
    if (format_read_ != 0) return std::unexpected(format_read_);
    return format_;
  }
  std::expected<MediaRead, MediaResult> read_sample() override {
    if (next_ == script_.reads.size()) return MediaRead{MEDIA_END_OF_STREAM, nullptr};
    const ScriptedRead& read = script_.reads[next_++];
    if (read.read != 0) return std::unexpected(read.read);
    if (read.format_now) format_ = *read.format_now;
    format_read_ = read.format_read;
    return MediaRead{read.flags, read.bytes ? std::make_unique<ScriptedSample>(read, calls_) : nullptr};
  }

 private:
  const Script& script_;
  Calls& calls_;
  MediaAudioFormat format_;
  MediaResult format_read_;
  std::size_t next_ = 0;
};

class ScriptedDecoder final : public MediaDecoder {
 public:
  ScriptedDecoder(const Script& script, Calls& calls) : script_(script), calls_(calls) {}
  bool initialize_apartment() override { return script_.apartment; }
  void release_apartment() override { ++calls_.apartment_releases; }
  MediaResult startup() override { return script_.startup; }
  void shutdown() override { ++calls_.shutdowns; }
  std::expected<std::unique_ptr<MediaSourceReader>, MediaResult> open_reader(const std::filesystem::path&) override {
    if (!script_.open) return std::make_unique<ScriptedReader>(script_, calls_);
    if (*script_.open == 0) return nullptr;
    return std::unexpected(*script_.open);
  }
  std::string describe(MediaResult result) override { return std::format("code {:x}", static_cast<std::uint32_t>(result)); }

 private:
  const Script& script_;
  Calls& calls_;
};

// jfk.wav's PCM bytes, served the way a decoder hands them out: in pieces.
std::vector<ScriptedRead> served_in_pieces(const std::vector<std::uint8_t>& pcm, std::size_t piece) {
  std::vector<ScriptedRead> reads;
  for (std::size_t at = 0; at < pcm.size(); at += piece) {
    reads.push_back({.bytes = std::vector<std::uint8_t>(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                                                        pcm.begin() + static_cast<std::ptrdiff_t>(std::min(pcm.size(), at + piece)))});
  }
  return reads;
}

TEST(DecodeAudioFile, DecodesTheStreamAndReleasesTheSystemOnEveryWayOut) {
  SPRELO_REQUIRE_ASSET("audio/jfk.wav");
  const auto file = testing::read_file_bytes(testing::asset_path("audio/jfk.wav"));
  const auto wav = read_wav(file);
  ASSERT_TRUE(wav);
  const std::vector<std::uint8_t> pcm(file.end() - static_cast<std::ptrdiff_t>(2 * wav->samples.size()), file.end());
  const auto jfk = served_in_pieces(pcm, 4096);
  const auto with_read = [&](std::size_t index, ScriptedRead change) {
    auto reads = jfk;
    reads[index] = change;
    return reads;
  };
  auto changed_midway = jfk;
  changed_midway[20].flags = MEDIA_TYPE_CHANGED;
  changed_midway[20].format_now = MediaAudioFormat{2, 8000};
  auto widened_midway = jfk;
  widened_midway[20].flags = MEDIA_TYPE_CHANGED;
  widened_midway[20].format_now = MediaAudioFormat{65535, 16000};
  const auto too_wide = [](std::uint32_t channels, std::uint32_t rate) {
    return std::format(
        "audio at {} Hz with a channel count of {} is beyond what Sprelo takes (at most 384000 Hz and 8 channels)", rate,
        channels);
  };
  auto end_with_last_sample = jfk;
  end_with_last_sample.back().flags = MEDIA_END_OF_STREAM;

  const struct {
    const char* what;
    Script script;
    std::string error{};
    std::size_t samples = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    bool truncated = false;
  } cases[] = {
      {"jfk.wav's PCM", {.reads = jfk}, "", wav->samples.size(), 1, 16000},
      {"the end flagged on the last sample", {.reads = end_with_last_sample}, "", wav->samples.size(), 1, 16000},
      {"no apartment", {.apartment = false, .reads = jfk}, "", wav->samples.size(), 1, 16000},
      {"the format changes midway", {.reads = changed_midway}, "", wav->samples.size(), 2, 8000},
      {"the widest format taken", {.format = {8, 384000}, .reads = jfk}, "", wav->samples.size(), 8, 384000},
      // Five minutes of such formats is more than memory holds: refused before a sample is kept.
      {"65,535 channels", {.format = {65535, 16000}, .reads = jfk}, too_wide(65535, 16000)},
      {"a rate of gigahertz", {.format = {1, 4'000'000'000u}, .reads = jfk}, too_wide(1, 4'000'000'000u)},
      {"nine channels", {.format = {9, 48000}, .reads = jfk}, too_wide(9, 48000)},
      {"widened midway", {.reads = widened_midway}, too_wide(65535, 16000)},
      {"an odd trailing byte", {.reads = {{.bytes = std::vector<std::uint8_t>{0, 0x40, 0, 0xc0, 7}}}}, "", 2, 1, 16000},
      {"a format of zeros reads as one", {.format = {0, 0}, .reads = {{.bytes = std::vector<std::uint8_t>{0, 0x40}}}}, "",
       1, 1, 1, false},
      // 300 s at 100 Hz are 30,000 samples: reaching them cuts, even where the stream would end.
      {"301 s", {.format = {1, 100}, .reads = served_in_pieces(std::vector<std::uint8_t>(60200, 1), 4096)}, "", 30000, 1,
       100, true},
      {"exactly 300 s", {.format = {1, 100}, .reads = served_in_pieces(std::vector<std::uint8_t>(60000, 1), 4096)}, "",
       30000, 1, 100, true},
      {"299 s", {.format = {1, 100}, .reads = served_in_pieces(std::vector<std::uint8_t>(59800, 1), 4096)}, "", 29900,
       1, 100, false},
      {"start-up fails", {.startup = FAILS}, "Media Foundation: code 80070005"},
      {"start-up fails with no apartment", {.apartment = false, .startup = FAILS}, "Media Foundation: code 80070005"},
      {"the file cannot be opened", {.open = FAILS}, "Windows cannot play this file as audio."},
      {"no reader", {.open = 0}, "Windows cannot play this file as audio."},
      {"no audio stream", {.select = FAILS}, "this file has no audio (code 80070005)"},
      {"no media type", {.create = FAILS}, "code 80070005"},
      {"no PCM", {.set = FAILS}, "Windows cannot decode this audio format (code 80070005)"},
      {"no format", {.format_read = FAILS}, "code 80070005"},
      {"a read fails", {.reads = with_read(3, {.read = FAILS})}, "decoding stopped (code 80070005)"},
      {"a buffer fails", {.reads = with_read(3, {.bytes = pcm, .convert = FAILS})}, "code 80070005"},
      {"a lock fails", {.reads = with_read(3, {.bytes = pcm, .lock = FAILS})}, "code 80070005"},
      {"the changed format cannot be read",
       {.reads = with_read(3, {.flags = MEDIA_TYPE_CHANGED, .bytes = pcm, .format_read = FAILS})}, "code 80070005"},
      {"no sample at all", {.reads = {{.flags = MEDIA_TYPE_CHANGED}}}, "this file has no sound in it"},
  };
  for (const auto& c : cases) {
    Calls calls;
    ScriptedDecoder decoder(c.script, calls);
    auto audio = decode_audio_file(decoder, "note.mp3");
    if (!c.error.empty()) {
      EXPECT_EQ(audio, std::unexpected(c.error)) << c.what;
    } else {
      ASSERT_TRUE(audio) << c.what << ": " << audio.error();
      EXPECT_EQ(audio->samples.size(), c.samples) << c.what;
      EXPECT_EQ(audio->channels, c.channels) << c.what;
      EXPECT_EQ(audio->sample_rate, c.rate) << c.what;
      EXPECT_EQ(audio->truncated, c.truncated) << c.what;
    }
    const bool started = c.script.startup == 0;
    EXPECT_EQ(calls.shutdowns, started ? 1 : 0) << c.what;
    EXPECT_EQ(calls.apartment_releases, c.script.apartment ? 1 : 0) << c.what;
    EXPECT_EQ(calls.unlocks, calls.locks) << c.what;
  }
}

TEST(DecodeAudioFile, SamplesAreTheFilesPcmInOrder) {
  SPRELO_REQUIRE_ASSET("audio/jfk.wav");
  const auto file = testing::read_file_bytes(testing::asset_path("audio/jfk.wav"));
  const auto wav = read_wav(file);
  ASSERT_TRUE(wav);
  Script script;
  script.reads = served_in_pieces(std::vector<std::uint8_t>(file.end() - static_cast<std::ptrdiff_t>(2 * wav->samples.size()), file.end()), 1000);
  Calls calls;
  ScriptedDecoder decoder(script, calls);
  auto audio = decode_audio_file(decoder, "jfk.m4a");
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->samples, wav->samples);
}

#ifndef _WIN32
TEST(DecodeAudioFile, TheLinuxStandInPlaysNothing) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "note.mp3", "ID3");
  EXPECT_EQ(decode_audio_file(*system_media_decoder(), dir.path() / "note.mp3"),
            std::unexpected("Windows cannot play this file as audio."));
}
#endif

}  // namespace
}  // namespace sprelo
