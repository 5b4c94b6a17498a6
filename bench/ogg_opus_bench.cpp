// Decoding a five-minute Ogg Opus voice note, in milliseconds per minute of
// audio: the wait before a long voice message reaches the engine. When opusdec
// is on the PATH, it decodes the same file to float in the same run and both
// figures are printed.

#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <opus.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/ogg_opus.h"
#include "bench/support/main.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int NOTE_MINUTES = 5;
constexpr int FRAME = 960;  // 20 ms at 48 kHz

std::string little_endian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// A mono note of a wavering tone, encoded by libopus at 48 kHz in Ogg pages.
std::string five_minute_note() {
  OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, nullptr);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  std::string file;
  long packet_number = 0;
  auto add = [&](const unsigned char* bytes, long size, bool flush) {
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(bytes);
    packet.bytes = size;
    packet.b_o_s = packet_number == 0;
    packet.granulepos = packet_number * FRAME;
    packet.packetno = packet_number++;
    ogg_stream_packetin(&stream, &packet);
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
      file.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
      file.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
    }
  };
  const std::string head = "OpusHead\x01\x01" + little_endian(312, 2) + little_endian(48000, 4) + little_endian(0, 3);
  const std::string tags = "OpusTags" + little_endian(6, 4) + "sprelo" + little_endian(0, 4);
  add(reinterpret_cast<const unsigned char*>(head.data()), static_cast<long>(head.size()), true);
  add(reinterpret_cast<const unsigned char*>(tags.data()), static_cast<long>(tags.size()), true);
  std::vector<float> frame(FRAME);
  unsigned char packet[1500];
  for (long n = 0, at = 0; n < NOTE_MINUTES * 60 * 50; ++n) {
    for (float& sample : frame) {
      const double t = static_cast<double>(at++) / 48000.0;
      sample = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * (200.0 + 50.0 * std::sin(t)) * t));
    }
    const int size = opus_encode_float(encoder, frame.data(), FRAME, packet, sizeof packet);
    add(packet, size, false);
  }
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) {
    file.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    file.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
  }
  ogg_stream_clear(&stream);
  opus_encoder_destroy(encoder);
  return file;
}

// The note in the temp folder, removed at exit.
class NoteFile {
 public:
  NoteFile() : path_(std::filesystem::temp_directory_path() / std::format("sprelo-opus-bench-{}.opus", ::getpid())) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << five_minute_note();
  }
  ~NoteFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const NoteFile& note_file() {
  static const NoteFile file;
  return file;
}

double ms_per_minute(Clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count() / NOTE_MINUTES;
}

void BM_DecodeFiveMinuteOggOpusNote(benchmark::State& state) {
  const auto& path = note_file().path();
  Clock::duration decoding{};
  for (auto _ : state) {
    const auto start = Clock::now();
    auto audio = sprelo::decode_ogg_opus(path);
    decoding += Clock::now() - start;
    if (!audio) state.SkipWithError(audio.error());
    benchmark::DoNotOptimize(audio);
  }
  state.counters["ms_per_audio_minute"] = ms_per_minute(decoding) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DecodeFiveMinuteOggOpusNote)->Unit(benchmark::kMillisecond)->UseRealTime();

void compare_with_opusdec() {
  if (std::system("command -v opusdec >/dev/null 2>&1") != 0) {
    std::cout << "opusdec is not on the PATH (Debian package opus-tools): no peer figures\n";
    return;
  }
  const auto& path = note_file().path();
  const std::string command = std::format("opusdec --quiet --float '{}' /dev/null", path.string());
  std::cout << "decoding a five-minute Ogg Opus note, ours against opusdec --float:\n";
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    const auto ours = sprelo::decode_ogg_opus(path);
    const auto ours_elapsed = Clock::now() - start;
    start = Clock::now();
    const int theirs = std::system(command.c_str());
    const auto theirs_elapsed = Clock::now() - start;
    if (!ours || theirs != 0) {
      std::cout << "  a run failed\n";
      return;
    }
    std::cout << std::format("  ours {:.1f} ms per audio minute, opusdec {:.1f} ms per audio minute\n",
                             ms_per_minute(ours_elapsed), ms_per_minute(theirs_elapsed));
  }
}

}  // namespace

int main(int argc, char** argv) {
  return sprelo::bench::run_program(argc, argv, {.compare = compare_with_opusdec});
}
