// Transcription of the 11-second jfk.wav: model load, decoding-state creation,
// one encoder pass, and whole transcriptions, each reported in milliseconds
// per second of audio. random-tiny-shaped.bin has exactly the real tiny
// model's shape and cost, but with random weights the decoder runs to its
// token limit through every temperature fallback, so its total overstates real
// speech: the encoder figure is the representative one. random-s64-l1.en.bin
// is the small model the tests use. When whisper-cli is on the PATH, the same
// decodes run through it in the same run and both totals are printed.

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/main.h"
#include "core/speech/stt.h"
#include "core/speech/wav.h"
#include "tests/support/files.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path ASSETS = SPRELO_ASSETS_DIR;
const std::filesystem::path JFK = ASSETS / "audio/jfk.wav";
const std::vector<std::string> MODELS = {"random-s64-l1.en.bin", "random-tiny-shaped.bin"};
constexpr std::size_t TINY_SHAPED = 1;
constexpr int SAMPLE_RATE = 16000;

const std::vector<float>& jfk_samples() {
  static const std::vector<float> samples = [] {
    auto audio = sprelo::read_wav(sprelo::testing::read_file_bytes(JFK));
    return audio ? audio->samples : std::vector<float>{};
  }();
  return samples;
}

double audio_seconds() { return static_cast<double>(jfk_samples().size()) / SAMPLE_RATE; }

std::filesystem::path model_path(std::int64_t index) { return ASSETS / "models" / MODELS.at(index); }

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Loads the model, or marks the benchmark skipped and gives nothing.
sprelo::WhisperModel load_or_skip(benchmark::State& state, std::int64_t index) {
  if (jfk_samples().empty()) {
    state.SkipWithError("test data not found: " + JFK.string());
    return nullptr;
  }
  auto model = sprelo::load_whisper_model(model_path(index));
  if (!model) {
    state.SkipWithError(sprelo::fmt_engine_error(model.error()) + " (" + model_path(index).string() + ")");
    return nullptr;
  }
  return *model;
}

void report_per_audio_second(benchmark::State& state, double total_ms) {
  state.counters["ms_per_audio_s"] = total_ms / static_cast<double>(state.iterations()) / audio_seconds();
}

void BM_LoadModel(benchmark::State& state) {
  if (!load_or_skip(state, state.range(0))) return;
  for (auto _ : state) {
    auto model = sprelo::load_whisper_model(model_path(state.range(0)));
    benchmark::DoNotOptimize(model);
  }
  state.SetLabel(MODELS.at(state.range(0)));
}
BENCHMARK(BM_LoadModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every transcription pays for one new decoding state.
void BM_CreateDecodingState(benchmark::State& state) {
  const auto model = load_or_skip(state, TINY_SHAPED);
  if (!model) return;
  for (auto _ : state) {
    whisper_state* decoding = whisper_init_state(model.get());
    benchmark::DoNotOptimize(decoding);
    whisper_free_state(decoding);
  }
  state.SetLabel(MODELS.at(TINY_SHAPED));
}
BENCHMARK(BM_CreateDecodingState)->Unit(benchmark::kMillisecond)->UseRealTime();

// One 30-second encoder window, the part of a transcription whose cost real
// speech shares with random weights.
void BM_EncodeWindow(benchmark::State& state) {
  const auto model = load_or_skip(state, TINY_SHAPED);
  if (!model) return;
  const int threads = static_cast<int>(state.range(0));
  whisper_state* decoding = whisper_init_state(model.get());
  const auto& samples = jfk_samples();
  if (whisper_pcm_to_mel_with_state(model.get(), decoding, samples.data(), static_cast<int>(samples.size()),
                                    threads) != 0) {
    state.SkipWithError("spectrogram failed");
  }
  for (auto _ : state) {
    if (whisper_encode_with_state(model.get(), decoding, 0, threads) != 0) state.SkipWithError("encoder failed");
  }
  whisper_free_state(decoding);
  state.SetLabel(std::format("{}, {} threads", MODELS.at(TINY_SHAPED), threads));
}
BENCHMARK(BM_EncodeWindow)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Transcribe(benchmark::State& state) {
  const auto model = load_or_skip(state, state.range(0));
  if (!model) return;
  const int threads = static_cast<int>(state.range(1));
  double total_ms = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto transcript = sprelo::transcribe(model, jfk_samples(), threads, sprelo::Language::English, std::nullopt);
    total_ms += elapsed_ms(start);
    if (!transcript) state.SkipWithError(sprelo::fmt_engine_error(transcript.error()));
  }
  report_per_audio_second(state, total_ms);
  state.SetLabel(std::format("{}, {} threads", MODELS.at(state.range(0)), threads));
}
BENCHMARK(BM_Transcribe)
    ->ArgsProduct({{0, 1}, {2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.0);

bool whisper_cli_present() { return std::system("command -v whisper-cli >/dev/null 2>&1") == 0; }

// Loading and transcribing once, as a whisper-cli run does.
double our_total_ms(std::size_t model, int threads) {
  const auto start = Clock::now();
  auto loaded = sprelo::load_whisper_model(model_path(static_cast<std::int64_t>(model)));
  if (!loaded) return -1;
  if (!sprelo::transcribe(*loaded, jfk_samples(), threads, sprelo::Language::English, std::nullopt)) return -1;
  return elapsed_ms(start);
}

// Greedy, best-of 1, temperature fallback on: the program's own decoding.
double whisper_cli_total_ms(std::size_t model, int threads) {
  const std::string command =
      std::format("whisper-cli -m '{}' -f '{}' -t {} -bs 1 -bo 1 -l en -nt >/dev/null 2>&1",
                  model_path(static_cast<std::int64_t>(model)).string(), JFK.string(), threads);
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return elapsed_ms(start);
}

void compare_with_whisper_cli() {
  if (!whisper_cli_present()) {
    std::cout << "whisper-cli is not on the PATH (Debian package whisper.cpp-tools): no peer figures\n";
    return;
  }
  std::cout << "load and transcribe jfk.wav, ours against whisper-cli:\n";
  for (std::size_t model = 0; model < MODELS.size(); ++model) {
    for (const int threads : {2, 4}) {
      const double ours = our_total_ms(model, threads);
      const double theirs = whisper_cli_total_ms(model, threads);
      if (ours < 0 || theirs < 0) {
        std::cout << std::format("  {}, {} threads: a run failed\n", MODELS[model], threads);
        continue;
      }
      std::cout << std::format("  {}, {} threads: ours {:.0f} ms, whisper-cli {:.0f} ms, ratio {:.2f}\n",
                               MODELS[model], threads, ours, theirs, ours / theirs);
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return sprelo::bench::run_benchmarks_then(argc, argv, compare_with_whisper_cli); }
