#include "app/voice_note_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <format>
#include <memory>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "core/text/path_text.h"
#include "tests/support/assets.h"
#include "tests/support/files.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

std::string le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// The RIFF header, "fmt " chunk and "data" chunk header of a WAV file.
std::string wav_header(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                       std::uint32_t data_bytes) {
  const std::uint32_t block = std::uint32_t{channels} * bits / 8;
  const std::string fmt = le(format, 2) + le(channels, 2) + le(rate, 4) + le(rate * block, 4) + le(block, 2) + le(bits, 2);
  return "RIFF" + le(4 + 8 + 16 + 8 + data_bytes, 4) + "WAVE" + "fmt " + le(16, 4) + fmt + "data" + le(data_bytes, 4);
}

// A mono WAV file of `seconds` of a quiet ramp with `bits` per sample.
std::string mono_wav(std::uint32_t rate, std::uint32_t seconds, std::uint16_t bits, std::uint16_t format = 1) {
  const std::uint32_t block = bits / 8;
  std::string data;
  data.reserve(std::size_t{rate} * seconds * block);
  for (std::uint32_t i = 0; i < rate * seconds; ++i) data += le(i % 256, static_cast<int>(block));
  return wav_header(format, 1, rate, bits, static_cast<std::uint32_t>(data.size())) + data;
}

// A system decoder that plays nothing and counts the files it was asked to open.
class CountingDecoder final : public MediaDecoder {
 public:
  int opened = 0;
  bool initialize_apartment() override { return false; }
  void release_apartment() override {}
  MediaResult startup() override { return 0; }
  void shutdown() override {}
  std::expected<std::unique_ptr<MediaSourceReader>, MediaResult> open_reader(const std::filesystem::path&) override {
    ++opened;
    return std::unexpected(static_cast<MediaResult>(0x80004005u));
  }
  std::string describe(MediaResult) override { return "failed"; }
};

// What a decoded note is like.
struct Shape {
  std::uint16_t channels;
  std::uint32_t sample_rate;
  double seconds;
  bool truncated;
};

TEST(DecodeVoiceNoteFile, ChoosesTheDecoderByTheExtensionWhateverItsCase) {
  SPRELO_REQUIRE_ASSET("audio/jfk.opus");
  testing::TempDir dir;
  const auto file = [&](const char* name) { return dir.path() / name; };
  std::filesystem::copy_file(testing::asset_path("audio/jfk.opus"), file("NOTE.OGG"));
  std::filesystem::copy_file(testing::asset_path("audio/jfk.opus"), file("note.Opus"));
  testing::write_file_bytes(file("six minutes.WAV"), mono_wav(8000, 360, 16));
  testing::write_file_bytes(file("five minutes.wav"), mono_wav(8000, 300, 16));
  testing::write_file_bytes(file("deep.wav"), mono_wav(8000, 1, 24));
  testing::write_file_bytes(file("note.m4a"), mono_wav(8000, 1, 16));
  testing::write_file_bytes(file("note"), mono_wav(8000, 1, 16));
  const std::string no_player = "Windows cannot play this file as audio.";

  const struct {
    const char* name;
    std::expected<Shape, std::string> decoded;
  } cases[] = {
      {"NOTE.OGG", Shape{1, 48000, 11.0, false}},
      {"note.Opus", Shape{1, 48000, 11.0, false}},
      {"six minutes.WAV", Shape{1, 8000, 300.0, true}},
      {"five minutes.wav", Shape{1, 8000, 300.0, false}},
#ifndef _WIN32
      // The WAV reader takes 16-bit PCM only; the system's decoder gets the
      // rest. (What Media Foundation makes of such files is shown by its
      // adapter's tests.)
      {"deep.wav", std::unexpected("PCM16 only, got format 1 at 24 bits")},
      {"note.m4a", std::unexpected(no_player)},
#endif
      {"note", std::unexpected(no_player)},
      {"missing.wav", std::unexpected("cannot read this file (" + testing::MISSING_FILE + ")")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_voice_note_file(file(c.name), *system_media_decoder());
    ASSERT_EQ(decoded.has_value(), c.decoded.has_value()) << (decoded ? "decoded" : decoded.error());
    if (!decoded) {
      EXPECT_EQ(decoded.error(), c.decoded.error());
      continue;
    }
    EXPECT_EQ(decoded->channels, c.decoded->channels);
    EXPECT_EQ(decoded->sample_rate, c.decoded->sample_rate);
    EXPECT_NEAR(static_cast<double>(decoded->samples.size()) / decoded->sample_rate, c.decoded->seconds, 0.05);
    EXPECT_EQ(decoded->truncated, c.decoded->truncated);
  }
}

// A WAV the reader refuses still goes to the system's decoder, which may play
// it; when it cannot, the reader's reason is the answer.
TEST(DecodeVoiceNoteFile, AWavNoDecoderPlaysAnswersTheWavReadersReason) {
  testing::TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"float.wav", mono_wav(8000, 1, 32, 3), "PCM16 only, got format 3 at 32 bits"},
      {"unknown.wav", mono_wav(8000, 1, 32, 0xbeef), "PCM16 only, got format 48879 at 32 bits"},
      {"text.wav", "not a recording at all", "not a WAV file"},
      {"no data.wav", wav_header(1, 1, 8000, 16, 0).substr(0, 36), "no data chunk"},
  };
  for (const auto& c : cases) {
    testing::write_file_bytes(dir.path() / c.name, c.bytes);
    CountingDecoder refusing;
    EXPECT_EQ(decode_voice_note_file(dir.path() / c.name, refusing), std::unexpected(c.reason)) << c.name;
    EXPECT_EQ(refusing.opened, 1) << c.name << ": the system's decoder was asked";
#ifdef _WIN32
    // Windows may well play some of these (a float WAV); whatever it cannot
    // play answers the reader's reason.
    const auto system = decode_voice_note_file(dir.path() / c.name, *system_media_decoder());
    if (!system) {
      EXPECT_EQ(system.error(), c.reason) << c.name;
    }
#endif
  }
}

// Headers that claim a rate of gigahertz or 65,535 channels make five minutes
// larger than any memory: such files are refused by their header, without
// their samples being kept, whichever decoder is asked.
TEST(DecodeVoiceNoteFile, AbsurdWavHeadersAreRefusedWithinAFixedMemoryBudget) {
  testing::TempDir dir;
  constexpr std::uint32_t DATA_BYTES = 200'000'000;
  const struct {
    const char* name;
    std::uint16_t channels;
    std::uint32_t rate;
  } cases[] = {{"gigahertz.wav", 1, 4'000'000'000u}, {"channels.wav", 65535, 16000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / c.name;
    testing::write_file_bytes(path, wav_header(1, c.channels, c.rate, 16, DATA_BYTES));
    std::filesystem::resize_file(path, 44 + std::uintmax_t{DATA_BYTES});  // a hole of silence
    const std::string refusal = std::format(
        "audio at {} Hz with a channel count of {} is beyond what Sprelo takes (at most 384000 Hz and 8 channels)",
        c.rate, c.channels);
#ifndef _WIN32
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
#endif
    EXPECT_EQ(decode_voice_note_file(path, *system_media_decoder()), std::unexpected(refusal));
#ifndef _WIN32
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Keeping the file's samples would take 400 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at the peak";
#endif
  }
}

// Only a file on this computer named by its full path reaches a decoder: a
// share, a device, a URL or a relative path is refused first.
TEST(DecodeVoiceNoteFile, OnlyALocalFilesFullPathReachesADecoder) {
  const std::string refused = "a voice note must be a file on this computer, given by its full path";
  const char* const paths[] = {
      "note.mp3",
      "http://evil.example/note.mp3",
      "https://evil.example/note.wav",
      "file:///tmp/note.mp3",
      "\\\\server\\share\\note.mp3",
#ifdef _WIN32
      "\\\\?\\UNC\\server\\share\\note.mp3",
      "\\\\?\\C:\\note.mp3",
      "\\\\.\\pipe\\note.mp3",
      "//server/share/note.mp3",
      "\\note.mp3",
      "C:note.mp3",
#else
      "C:\\note.mp3",
#endif
  };
  for (const char* path : paths) {
    CountingDecoder decoder;
    EXPECT_EQ(decode_voice_note_file(path_from_text(path), decoder), std::unexpected(refused)) << path;
    EXPECT_EQ(decoder.opened, 0) << path;
  }

  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "note.mp3", "ID3");
  CountingDecoder decoder;
  EXPECT_EQ(decode_voice_note_file(dir.path() / "note.mp3", decoder), std::unexpected("Windows cannot play this file as audio."));
  EXPECT_EQ(decoder.opened, 1) << "a local file reaches the system's decoder";
}

}  // namespace
}  // namespace sprelo
