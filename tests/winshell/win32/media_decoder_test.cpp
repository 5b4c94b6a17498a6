// Media Foundation behind the media decoder seam, on real files. Wine opens
// them through its FFmpeg demuxer (scripts/test-windows asks for it) but
// converts and decodes audio only with GStreamer plugins that are not here:
// what needs them is checked on Windows and skipped under Wine, saying why.

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "core/speech/wav.h"
#include "tests/support/assets.h"
#include "tests/support/files.h"
#include "tests/support/system_texts.h"
#include "winshell/media_decode.h"

namespace sprelo {
namespace {

const std::string CANNOT_PLAY = "Windows cannot play this file as audio.";

bool running_under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::string le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// One second of a 24-bit mono WAV at 8,000 Hz: a 440 Hz tone at half scale.
constexpr std::uint32_t DEEP_RATE = 8000;
std::int32_t deep_value(std::uint32_t i) {
  const double phase = 2.0 * 3.14159265358979 * 440.0 * i / DEEP_RATE;
  return static_cast<std::int32_t>(std::lround(0.5 * 8388607.0 * std::sin(phase)));
}
std::string deep_wav() {
  std::string data;
  for (std::uint32_t i = 0; i < DEEP_RATE; ++i) data += le(static_cast<std::uint32_t>(deep_value(i)), 3);
  const std::string fmt = le(1, 2) + le(1, 2) + le(DEEP_RATE, 4) + le(DEEP_RATE * 3, 4) + le(3, 2) + le(24, 2);
  const std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
  return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// MPEG-1 Layer III frames of silence, stereo at 44,100 Hz and 128 kbit/s:
// each a header and side information of zeros, so no main data (417 bytes,
// 1,152 samples per channel).
constexpr int MP3_FRAMES = 40;
std::string silent_mp3() {
  std::string frame(417, '\0');
  frame[0] = '\xff';
  frame[1] = '\xfb';
  frame[2] = '\x90';
  std::string file;
  for (int i = 0; i < MP3_FRAMES; ++i) file += frame;
  return file;
}

TEST(Win32MediaDecoder, DecodesA16BitWavAsItIs) {
  SPRELO_REQUIRE_ASSET("audio/jfk.wav");
  const auto wav = read_wav(testing::read_file_bytes(testing::asset_path("audio/jfk.wav")));
  ASSERT_TRUE(wav);
  const auto audio = decode_audio_file(*system_media_decoder(), testing::asset_path("audio/jfk.wav"));
  ASSERT_TRUE(audio) << audio.error();
  EXPECT_EQ(*audio, (DecodedAudio{wav->samples, 1, 16000, false}));
}

TEST(Win32MediaDecoder, ConvertsA24BitWavTo16Bit) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "deep.wav", deep_wav());
  const auto audio = decode_audio_file(*system_media_decoder(), dir.path() / "deep.wav");
  if (running_under_wine() && audio.error_or("") == "Windows cannot decode this audio format (error 0xc00d5212)") {
    GTEST_SKIP() << "Wine converts audio formats only with GStreamer's audioconvert, which is not installed";
  }
  ASSERT_TRUE(audio) << audio.error();
  EXPECT_EQ(audio->channels, 1);
  EXPECT_EQ(audio->sample_rate, DEEP_RATE);
  ASSERT_EQ(audio->samples.size(), DEEP_RATE);
  for (std::uint32_t i = 0; i < DEEP_RATE; ++i) {
    ASSERT_NEAR(audio->samples[i], deep_value(i) / 8388608.0, 2.0 / 32768) << "sample " << i;
  }
}

TEST(Win32MediaDecoder, DecodesAStereoMp3) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "silence.mp3", silent_mp3());
  const auto audio = decode_audio_file(*system_media_decoder(), dir.path() / "silence.mp3");
  if (running_under_wine() && audio.error_or("") == CANNOT_PLAY) {
    GTEST_SKIP() << "Wine reads and decodes MP3 only with GStreamer's base plugins, which are not installed";
  }
  ASSERT_TRUE(audio) << audio.error();
  EXPECT_EQ(audio->channels, 2);
  EXPECT_EQ(audio->sample_rate, 44100u);
  EXPECT_GT(audio->samples.size(), 0u);
  EXPECT_LE(audio->samples.size(), 2u * 1152 * MP3_FRAMES);
  for (const float sample : audio->samples) ASSERT_EQ(sample, 0.0f);
}

TEST(Win32MediaDecoder, NamesWhatItCannotPlay) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "note.mp3", "ID3");
  testing::write_file_bytes(dir.path() / "empty.m4a", "");
  for (const char* name : {"missing.mp3", "note.mp3", "empty.m4a"}) {
    EXPECT_EQ(decode_audio_file(*system_media_decoder(), dir.path() / name), std::unexpected(CANNOT_PLAY)) << name;
  }
}

TEST(Win32MediaDecoder, DescribesResultCodesInTheSystemsWords) {
  const auto decoder = system_media_decoder();
  EXPECT_EQ(decoder->describe(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), testing::MISSING_FILE);
  EXPECT_EQ(decoder->describe(static_cast<MediaResult>(0xa0001234u)), "error 0xa0001234");
}

// COM is joined for the decoding and left again; a thread already in a
// single-threaded apartment stays in it, and still decodes.
TEST(Win32MediaDecoder, LeavesTheThreadsApartmentAsItFoundIt) {
  SPRELO_REQUIRE_ASSET("audio/jfk.wav");
  const struct {
    const char* what;
    bool single_threaded;
  } cases[] = {{"no apartment", false}, {"a single-threaded apartment", true}};
  for (const auto& c : cases) {
    std::thread([&] {
      if (c.single_threaded) {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK) << c.what;
      }
      const auto audio = decode_audio_file(*system_media_decoder(), testing::asset_path("audio/jfk.wav"));
      EXPECT_TRUE(audio) << c.what << ": " << audio.error_or("");
      // S_OK: this thread had no apartment; S_FALSE: it still has the one asked for.
      const DWORD kind = c.single_threaded ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
      const HRESULT again = CoInitializeEx(nullptr, kind);
      EXPECT_EQ(again, c.single_threaded ? S_FALSE : S_OK) << c.what;
      CoUninitialize();
      if (c.single_threaded) CoUninitialize();
    }).join();
  }
}

}  // namespace
}  // namespace sprelo
