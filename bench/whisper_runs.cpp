// Loads a whisper model, or the voice-activity model, once and runs it on a
// WAV file several times, each step timed inside the process. The same source
// is built for Linux and for Windows, so that bench_stt can run both builds on
// exactly the same work, the Windows one under Wine, and compare the builds
// rather than the start-up of their processes.
//
// Usage: whisper_runs transcribe MODEL WAV THREADS RUNS
//        whisper_runs vad WAV RUNS
// The voice-activity check runs as the engine runs it, on two threads, with
// its model installed into a data directory of its own. Prints
// "outcome: TEXT" (what the first run found: the transcript with line breaks
// as "\n", or the speech segments and their length) and then
// "result: LOAD_MS RUN_MS..." with one time per run.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <format>
#include <functional>
#include <print>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/speech/stt.h"
#include "core/speech/vad.h"
#include "core/speech/wav.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far longer than any recording benchmarked, so the whole file is read.
constexpr std::uint32_t MAX_SECONDS = 3600;
constexpr std::uint32_t SAMPLE_RATE = 16000;
constexpr std::string_view USAGE = "usage: whisper_runs transcribe MODEL WAV THREADS RUNS | whisper_runs vad WAV RUNS";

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

// A new empty folder under the system's temp folder, removed with what it holds.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / std::format("sprelo-whisper-runs-{}", random());
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Timings {
  std::string outcome;  // what the first run found
  double load_ms = 0;
  std::vector<double> run_ms = {};
};

// Runs `run` `runs` times, timing each; what a run finds, or the first failure.
std::expected<Timings, std::string> time_runs(double load_ms, int runs,
                                              const std::function<std::expected<std::string, std::string>()>& run) {
  Timings timings{.outcome = {}, .load_ms = load_ms};
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const auto outcome = run();
    timings.run_ms.push_back(elapsed_ms(start));
    if (!outcome) return std::unexpected(outcome.error());
    if (i == 0) timings.outcome = *outcome;
  }
  return timings;
}

std::expected<Timings, std::string> transcriptions(const std::filesystem::path& model_path,
                                                   std::span<const float> samples, int threads, int runs) {
  const auto load_start = Clock::now();
  const auto model = sprelo::load_whisper_model(model_path);
  const double load_ms = elapsed_ms(load_start);
  if (!model) return std::unexpected(sprelo::fmt_engine_error(model.error()));
  return time_runs(load_ms, runs, [&]() -> std::expected<std::string, std::string> {
    const auto transcript = sprelo::transcribe(*model, samples, threads, sprelo::Language::English, std::nullopt);
    if (!transcript) return std::unexpected(sprelo::fmt_engine_error(transcript.error()));
    return on_one_line(transcript->text);
  });
}

std::expected<Timings, std::string> speech_checks(std::span<const float> samples, int runs) {
  const ScratchDir data_dir;
  const auto load_start = Clock::now();
  auto model = sprelo::load_vad(data_dir.path());
  const double load_ms = elapsed_ms(load_start);
  if (!model) return std::unexpected(model.error());
  return time_runs(load_ms, runs, [&]() -> std::expected<std::string, std::string> {
    const auto report = sprelo::detect_speech(*model, samples);
    if (!report) return std::unexpected(report.error());
    return std::format("{} speech segments, {:.0f} ms", report->segments, report->speech_ms);
  });
}

// The samples of a mono 16 kHz WAV file.
std::expected<std::vector<float>, std::string> read_samples(const char* path) {
  auto wav = sprelo::read_wav_file_start(path, MAX_SECONDS);
  if (!wav) return std::unexpected(std::format("{} could not be read as a WAV file", path));
  if (wav->audio.channels != 1 || wav->audio.sample_rate != SAMPLE_RATE) {
    return std::unexpected(std::format("{} is not mono 16 kHz audio", path));
  }
  return std::move(wav->audio.samples);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const bool transcribe = args.size() == 5 && args[0] == "transcribe";
  const bool vad = args.size() == 3 && args[0] == "vad";
  const int threads = transcribe ? positive_number(args[3]) : 1;
  const int runs = transcribe || vad ? positive_number(args.back()) : 0;
  if (threads == 0 || runs == 0) {
    std::println(stderr, "{}", USAGE);
    return 2;
  }
  const auto samples = read_samples(transcribe ? argv[3] : argv[2]);
  if (!samples) {
    std::println(stderr, "{}", samples.error());
    return 1;
  }
  const auto timings = transcribe ? transcriptions(argv[2], *samples, threads, runs) : speech_checks(*samples, runs);
  if (!timings) {
    std::println(stderr, "{}", timings.error());
    return 1;
  }
  std::println("outcome: {}", timings->outcome);
  std::print("result: {}", timings->load_ms);
  for (const double ms : timings->run_ms) std::print(" {}", ms);
  std::println();
  return 0;
}
