#include "core/speech/wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/support/assets.h"
#include "tests/support/files.h"

namespace sprelo {
namespace {

// Little-endian building blocks for hand-made WAV files.
std::string u16(std::uint16_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v & 0xffff)) + u16(static_cast<std::uint16_t>(v >> 16)); }

std::string chunk(std::string_view id, const std::string& body, std::uint32_t declared_size) {
  return std::string(id) + u32(declared_size) + body;
}
std::string chunk(std::string_view id, const std::string& body) {
  return chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

std::string fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  return u16(tag) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8) + u16(channels * bits / 8) + u16(bits);
}

std::string riff(const std::string& chunks) { return "RIFF" + u32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

const std::string PCM16_MONO_16K = chunk("fmt ", fmt_body(1, 1, 16000, 16));

std::expected<WavAudio, std::string> read(const std::string& file) {
  return read_wav(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
}

TEST(ReadWav, RefusesWhatItCannotRead) {
  const struct {
    const char* what;
    std::string file;
    std::string error;
  } cases[] = {
      {"empty", "", "not a WAV file"},
      {"eleven bytes", riff("").substr(0, 11), "not a WAV file"},
      {"not RIFF", "RIFX" + u32(4) + "WAVE", "not a WAV file"},
      {"not WAVE", "RIFF" + u32(4) + "AVI ", "not a WAV file"},
      {"float 32", riff(chunk("fmt ", fmt_body(3, 1, 16000, 32)) + chunk("data", u16(1))),
       "PCM16 only, got format 3 at 32 bits"},
      {"extensible", riff(chunk("fmt ", fmt_body(65534, 2, 48000, 16)) + chunk("data", u16(1))),
       "PCM16 only, got format 65534 at 16 bits"},
      {"8-bit PCM", riff(chunk("fmt ", fmt_body(1, 1, 8000, 8)) + chunk("data", u16(1))),
       "PCM16 only, got format 1 at 8 bits"},
      {"header only", riff(""), "no fmt chunk"},
      {"no fmt", riff(chunk("data", u16(1))), "no fmt chunk"},
      {"no data", riff(PCM16_MONO_16K), "no data chunk"},
      {"no channels", riff(chunk("fmt ", fmt_body(1, 0, 16000, 16)) + chunk("data", u16(1) + u16(2))),
       "a WAV with no channels or no rate"},
      {"no rate", riff(chunk("fmt ", fmt_body(1, 1, 0, 16)) + chunk("data", u16(1))),
       "a WAV with no channels or no rate"},
      {"empty data", riff(PCM16_MONO_16K + chunk("data", "")), "a WAV with no sound in it"},
      {"one data byte", riff(PCM16_MONO_16K + chunk("data", "x")), "a WAV with no sound in it"},
      // A "fmt " whose declared body is too short to hold its fields is skipped,
      // not read from the bytes of the next chunk.
      {"short fmt", riff(chunk("fmt ", u16(1) + u16(1)) + chunk("data", std::string(200, 'd'))), "no fmt chunk"},
      {"fmt cut by the end", riff(chunk("data", u16(1)) + chunk("fmt ", fmt_body(1, 1, 16000, 16).substr(0, 10), 16)),
       "no fmt chunk"},
  };
  for (const auto& c : cases) {
    auto audio = read(c.file);
    ASSERT_FALSE(audio.has_value()) << c.what;
    EXPECT_EQ(audio.error(), c.error) << c.what;
  }
}

TEST(ReadWav, ReadsSamplesAcrossTheChunkLayoutsFoundInRealFiles) {
  const std::string two_samples = u16(0x8000) + u16(0x7fff);
  const std::vector<float> expected_two = {-1.0f, 32767.0f / 32768.0f};
  const struct {
    const char* what;
    std::string file;
    std::vector<float> samples;
  } cases[] = {
      {"canonical", riff(PCM16_MONO_16K + chunk("data", two_samples)), expected_two},
      {"odd data byte dropped", riff(PCM16_MONO_16K + chunk("data", u16(0x4000) + "\x01")), {0.5f}},
      {"data runs past the end", riff(PCM16_MONO_16K + chunk("data", two_samples, 1000)), expected_two},
      {"LIST between fmt and data", riff(PCM16_MONO_16K + chunk("LIST", "INFOabcd") + chunk("data", two_samples)),
       expected_two},
      {"odd chunk and its pad byte", riff(PCM16_MONO_16K + chunk("junk", "abc") + std::string(1, '\0') + chunk("data", two_samples)),
       expected_two},
      {"data before fmt", riff(chunk("data", two_samples) + PCM16_MONO_16K), expected_two},
      {"later data replaces earlier", riff(PCM16_MONO_16K + chunk("data", u16(1)) + chunk("data", two_samples)),
       expected_two},
  };
  for (const auto& c : cases) {
    auto audio = read(c.file);
    ASSERT_TRUE(audio.has_value()) << c.what << ": " << audio.error();
    EXPECT_EQ(audio->samples, c.samples) << c.what;
    EXPECT_EQ(audio->channels, 1) << c.what;
    EXPECT_EQ(audio->sample_rate, 16000u) << c.what;
  }
}

TEST(ReadWav, ABodySizeNearFourGigabytesEndsTheWalkInsteadOfWrapping) {
  // 8 + 0xFFFFFFF8 wraps a 32-bit position back to this very chunk.
  const std::string file = riff(PCM16_MONO_16K + chunk("data", u16(0x4000)) + chunk("huge", "", 0xFFFFFFF8u));
  auto audio = read(file);
  ASSERT_TRUE(audio.has_value()) << audio.error();
  EXPECT_EQ(audio->samples, std::vector<float>{0.5f});
}

TEST(ReadWav, ReadsTheRealSpeechFile) {
  SPRELO_REQUIRE_ASSET("audio/jfk.wav");
  const auto bytes = testing::read_file_bytes(testing::asset_path("audio/jfk.wav"));
  auto audio = read_wav(bytes);
  ASSERT_TRUE(audio.has_value()) << audio.error();
  EXPECT_EQ(audio->samples.size(), 176000u);
  EXPECT_EQ(audio->channels, 1);
  EXPECT_EQ(audio->sample_rate, 16000u);
}

// Truncated and corrupted copies of a real file must never make the reader
// touch bytes outside the buffer; each copy lives in an exactly-sized heap
// block so that AddressSanitizer sees any stray read.
TEST(ReadWav, DamagedCopiesOfARealFileNeverReadOutsideTheBytes) {
  SPRELO_REQUIRE_ASSET("audio/hello_espeak.wav");
  const auto original = testing::read_file_bytes(testing::asset_path("audio/hello_espeak.wav"));
  ASSERT_GT(original.size(), 64u);
  auto read_exact_copy = [](std::span<const std::uint8_t> bytes) {
    auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    (void)read_wav(std::span(copy.get(), bytes.size()));
  };
  for (std::size_t length = 0; length <= 128; ++length) {
    read_exact_copy(std::span(original).first(length));
  }
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> header_byte(0, 63);
  std::uniform_int_distribution<int> any_byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> damaged(original.begin(), original.begin() + 64 + round % 200);
    for (int flips = 0; flips < 4; ++flips) damaged[header_byte(random)] = static_cast<std::uint8_t>(any_byte(random));
    read_exact_copy(damaged);
  }
}

}  // namespace
}  // namespace sprelo
