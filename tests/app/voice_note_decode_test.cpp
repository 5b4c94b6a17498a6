#include "app/voice_note_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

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

// A mono WAV file of `seconds` of a quiet ramp with `bits` per sample.
std::string mono_wav(std::uint32_t rate, std::uint32_t seconds, std::uint16_t bits) {
  const std::uint32_t block = bits / 8;
  std::string data;
  data.reserve(std::size_t{rate} * seconds * block);
  for (std::uint32_t i = 0; i < rate * seconds; ++i) data += le(i % 256, static_cast<int>(block));
  const std::string fmt = le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * block, 4) + le(block, 2) + le(bits, 2);
  const std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
  return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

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
      // The WAV reader takes 16-bit PCM only; the system's decoder gets the rest.
      {"deep.wav", std::unexpected(no_player)},
      {"note.m4a", std::unexpected(no_player)},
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

}  // namespace
}  // namespace sprelo
