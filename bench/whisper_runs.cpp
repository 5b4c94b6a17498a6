// Loads a whisper model once and transcribes a WAV file with it several times,
// each step timed inside the process. The same source is built for Linux and
// for Windows, so that bench_stt can run both builds on exactly the same work,
// the Windows one under Wine, and compare the builds rather than the start-up
// of their processes.
//
// Usage: whisper_runs MODEL WAV THREADS RUNS
// Prints "transcript: TEXT" (the first run's text, line breaks as "\n") and
// then "result: LOAD_MS RUN_MS..." with one time per run.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <print>
#include <string>
#include <string_view>
#include <vector>

#include "core/speech/stt.h"
#include "core/speech/wav.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far longer than any recording benchmarked, so the whole file is read.
constexpr std::uint32_t MAX_SECONDS = 3600;
constexpr std::uint32_t SAMPLE_RATE = 16000;

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A whole positive number, or 0 for anything else.
int positive_number(std::string_view text) {
  int value = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  return fault == std::errc{} && end == text.data() + text.size() && value > 0 ? value : 0;
}

// The text on one line, whatever tokens random weights produce.
std::string on_one_line(std::string_view text) {
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c != '\r') {
      line += c;
    }
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc == 5 ? positive_number(argv[3]) : 0;
  const int runs = argc == 5 ? positive_number(argv[4]) : 0;
  if (threads == 0 || runs == 0) {
    std::println(stderr, "usage: whisper_runs MODEL WAV THREADS RUNS");
    return 2;
  }
  const auto wav = sprelo::read_wav_file_start(argv[2], MAX_SECONDS);
  if (!wav) {
    std::println(stderr, "{} could not be read as a WAV file", argv[2]);
    return 1;
  }
  if (wav->audio.channels != 1 || wav->audio.sample_rate != SAMPLE_RATE) {
    std::println(stderr, "{} is not mono 16 kHz audio", argv[2]);
    return 1;
  }
  const std::vector<float>& samples = wav->audio.samples;

  const auto load_start = Clock::now();
  const auto model = sprelo::load_whisper_model(argv[1]);
  const double load_ms = elapsed_ms(load_start);
  if (!model) {
    std::println(stderr, "{}", sprelo::fmt_engine_error(model.error()));
    return 1;
  }

  std::string first_text;
  std::vector<double> run_ms;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    const auto transcript = sprelo::transcribe(*model, samples, threads, sprelo::Language::English, std::nullopt);
    run_ms.push_back(elapsed_ms(start));
    if (!transcript) {
      std::println(stderr, "{}", sprelo::fmt_engine_error(transcript.error()));
      return 1;
    }
    if (run == 0) first_text = transcript->text;
  }

  std::println("transcript: {}", on_one_line(first_text));
  std::print("result: {}", load_ms);
  for (const double ms : run_ms) std::print(" {}", ms);
  std::println();
  return 0;
}
