#include "core/speech/wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "core/os/os.h"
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

struct RefusedFile {
  const char* what;
  std::string file;
  std::string error;
};

std::vector<RefusedFile> refused_files() {
  return {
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
      // Headers wider than any recording, whose five minutes no memory holds.
      {"65,535 channels", riff(chunk("fmt ", fmt_body(1, 65535, 16000, 16)) + chunk("data", u16(1))),
       "audio at 16000 Hz with a channel count of 65535 is beyond what Sprelo takes (at most 384000 Hz and 8 channels)"},
      {"a rate of gigahertz", riff(chunk("fmt ", fmt_body(1, 1, 4'000'000'000u, 16)) + chunk("data", u16(1))),
       "audio at 4000000000 Hz with a channel count of 1 is beyond what Sprelo takes (at most 384000 Hz and 8 channels)"},
      {"empty data", riff(PCM16_MONO_16K + chunk("data", "")), "a WAV with no sound in it"},
      {"one data byte", riff(PCM16_MONO_16K + chunk("data", "x")), "a WAV with no sound in it"},
      // A "fmt " whose declared body is too short to hold its fields is skipped,
      // not read from the bytes of the next chunk.
      {"short fmt", riff(chunk("fmt ", u16(1) + u16(1)) + chunk("data", std::string(200, 'd'))), "no fmt chunk"},
      {"fmt cut by the end", riff(chunk("data", u16(1)) + chunk("fmt ", fmt_body(1, 1, 16000, 16).substr(0, 10), 16)),
       "no fmt chunk"},
  };
}

TEST(ReadWav, RefusesWhatItCannotRead) {
  for (const auto& c : refused_files()) {
    auto audio = read(c.file);
    ASSERT_FALSE(audio.has_value()) << c.what;
    EXPECT_EQ(audio.error(), c.error) << c.what;
  }
}

struct ReadableFile {
  const char* what;
  std::string file;
  std::vector<float> samples;
};

std::vector<ReadableFile> readable_files() {
  const std::string two_samples = u16(0x8000) + u16(0x7fff);
  const std::vector<float> expected_two = {-1.0f, 32767.0f / 32768.0f};
  return {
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
}

TEST(ReadWav, ReadsSamplesAcrossTheChunkLayoutsFoundInRealFiles) {
  for (const auto& c : readable_files()) {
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

// Copies of a real file cut at every length up to 128 bytes, and copies with
// bytes of their header overwritten at random.
std::vector<std::vector<std::uint8_t>> damaged_copies(const std::vector<std::uint8_t>& original) {
  std::vector<std::vector<std::uint8_t>> copies;
  for (std::size_t length = 0; length <= 128; ++length) copies.emplace_back(original.begin(), original.begin() + length);
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> header_byte(0, 63);
  std::uniform_int_distribution<int> any_byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> damaged(original.begin(), original.begin() + 64 + round % 200);
    for (int flips = 0; flips < 4; ++flips) damaged[header_byte(random)] = static_cast<std::uint8_t>(any_byte(random));
    copies.push_back(std::move(damaged));
  }
  return copies;
}

// Truncated and corrupted copies of a real file must never make the reader
// touch bytes outside the buffer; each copy lives in an exactly-sized heap
// block so that AddressSanitizer sees any stray read.
TEST(ReadWav, DamagedCopiesOfARealFileNeverReadOutsideTheBytes) {
  SPRELO_REQUIRE_ASSET("audio/hello_espeak.wav");
  const auto original = testing::read_file_bytes(testing::asset_path("audio/hello_espeak.wav"));
  ASSERT_GT(original.size(), 64u);
  for (const auto& damaged : damaged_copies(original)) {
    auto copy = std::make_unique<std::uint8_t[]>(damaged.size());
    std::copy(damaged.begin(), damaged.end(), copy.get());
    (void)read_wav(std::span(copy.get(), damaged.size()));
  }
}

// What read_wav of the whole file gives, cut to the first `seconds`.
std::expected<WavStart, WavFileError> whole_file_cut(std::span<const std::uint8_t> bytes, std::uint32_t seconds) {
  auto audio = read_wav(bytes);
  if (!audio) return std::unexpected(audio.error());
  const std::size_t limit = std::size_t{audio->sample_rate} * audio->channels * seconds;
  const bool truncated = audio->samples.size() > limit;
  if (truncated) audio->samples.resize(limit);
  return WavStart{std::move(*audio), truncated};
}

// The file reader must judge every file exactly as read_wav judges its bytes:
// the hand-made layouts, the refusals and damaged copies of a real file, both
// where the cut leaves everything and where it leaves one second.
TEST(ReadWavFileStart, GivesWhatReadWavOfTheWholeFileGivesCutToTheLimit) {
  SPRELO_REQUIRE_ASSET("audio/hello_espeak.wav");
  std::vector<std::string> files;
  for (const auto& c : refused_files()) files.push_back(c.file);
  for (const auto& c : readable_files()) files.push_back(c.file);
  for (const char* asset : {"audio/hello_espeak.wav", "audio/jfk.wav"}) {
    const auto bytes = testing::read_file_bytes(testing::asset_path(asset));
    files.emplace_back(bytes.begin(), bytes.end());
  }
  for (const auto& damaged : damaged_copies(testing::read_file_bytes(testing::asset_path("audio/hello_espeak.wav")))) {
    files.emplace_back(damaged.begin(), damaged.end());
  }
  testing::TempDir dir;
  const auto path = dir.path() / "note.wav";
  for (std::size_t i = 0; i < files.size(); ++i) {
    testing::write_file_bytes(path, files[i]);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(files[i].data()), files[i].size());
    for (const std::uint32_t seconds : {300u, 1u}) {
      EXPECT_EQ(read_wav_file_start(path, seconds), whole_file_cut(bytes, seconds)) << "file " << i << ", " << seconds << " s";
    }
  }
}

TEST(ReadWavFileStart, KeepsFiveMinutesAndSaysWhetherItCut) {
  const struct {
    const char* what;
    std::uint32_t rate;
    std::size_t seconds;
    bool truncated;
  } cases[] = {{"six minutes at 44.1 kHz", 44100, 360, true}, {"exactly 300 s", 16000, 300, false}};
  testing::TempDir dir;
  for (const auto& c : cases) {
    const std::size_t samples = c.rate * c.seconds;
    std::string data(2 * samples, '\0');
    // A ramp, so that the kept samples can be told from any others.
    for (std::size_t i = 0; i < samples; ++i) data[2 * i] = static_cast<char>(i % 128);
    const auto path = dir.path() / "note.wav";
    testing::write_file_bytes(path, riff(chunk("fmt ", fmt_body(1, 1, c.rate, 16)) + chunk("data", data)));
    auto start = read_wav_file_start(path, 300);
    ASSERT_TRUE(start) << c.what;
    EXPECT_EQ(start->truncated, c.truncated) << c.what;
    ASSERT_EQ(start->audio.samples.size(), std::size_t{c.rate} * 300) << c.what;
    const std::size_t last = start->audio.samples.size() - 1;
    EXPECT_EQ(start->audio.samples[last], static_cast<float>(last % 128) / 32768.0f) << c.what;
  }
}

std::uint64_t bytes_read_by_this_process() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// A multi-hour recording must cost no more than the five minutes kept: a
// sparse 64 GiB file whose "data" chunk declares 4 GiB is read for its chunk
// headers and 9.6 MB of samples.
TEST(ReadWavFileStart, ReadsOnlyTheHeadersAndTheSamplesItKeepsOfAHugeFile) {
  testing::TempDir dir;
  const auto path = dir.path() / "huge.wav";
  constexpr std::uint64_t FILE_BYTES = std::uint64_t{64} << 30;
  constexpr std::uint32_t CHUNK_BODY = 0xFFFFFFFEu;
  {
    auto writer = FileWriter::create_or_truncate(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write(riff(PCM16_MONO_16K) + "data" + u32(CHUNK_BODY)));
  }
  // Chunk headers every 4 GiB carry the walk to the end; the space between stays a hole.
  std::filesystem::resize_file(path, FILE_BYTES);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    for (std::uint64_t pos = 44 + std::uint64_t{CHUNK_BODY}; pos + 8 <= FILE_BYTES; pos += 8 + std::uint64_t{CHUNK_BODY}) {
      file.seekp(static_cast<std::streamoff>(pos));
      file << "junk" << u32(CHUNK_BODY);
    }
    ASSERT_TRUE(file.good());
  }
  const std::uint64_t before = bytes_read_by_this_process();
  auto start = read_wav_file_start(path, 300);
  const std::uint64_t read = bytes_read_by_this_process() - before;
  ASSERT_TRUE(start);
  EXPECT_TRUE(start->truncated);
  EXPECT_EQ(start->audio.samples.size(), 4'800'000u);
#ifdef _WIN32
  (void)read;  // the count of bytes read comes from Linux's /proc
#else
  EXPECT_LT(read, 10'000'000u);
  EXPECT_GE(read, 9'600'000u);
#endif
}

}  // namespace
}  // namespace sprelo
