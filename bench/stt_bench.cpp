// Transcription of the 11-second jfk.wav with the engine's decoding: model
// load, decoding-state creation (also as the first state of a fresh process),
// one encoder pass, and whole transcriptions in milliseconds per second of
// audio. random-tiny-shaped.bin has exactly the real tiny model's shape and
// cost. With the engine's settings its random weights end every attempt
// after a few tokens: one encoder pass, then 14 decode steps and 18 batched
// ones over 5 temperature fallbacks, so the encoder is about 90 % of a
// transcription (88-89 % of whisper's compute at 2 and 4 threads, measured
// here; the step check prints the share on every run).
// random-s64-l1.en.bin is the small model the tests use. When whisper-cli is
// on the PATH, each model is transcribed by it and by a fresh process of this
// program in alternation, whole processes on both sides, with the same
// decoding: greedy, best of 1, temperature fallback, timestamps on and no
// flash attention. The decode steps in both sides' timing reports are
// compared first; the times are compared whole and less each program's
// start-up. When the Windows build is there, the voice-activity check of
// jfk.wav at the engine's 2 threads and the tiny-shaped model's
// transcriptions at 2 and 4 threads are timed by whisper_runs built for Linux
// and for Windows, the latter under Wine, in alternation.

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <iostream>
#include <map>
#include <ranges>
#include <set>
#include <string>
#include <vector>

#include "bench/support/main.h"
#include "bench/support/process.h"
#include "bench/support/rounds.h"
#include "bench/support/summary.h"
#include "bench/support/versus.h"
#include "core/speech/ggml_backends.h"
#include "core/speech/stt.h"
#include "core/speech/stt_decoding.h"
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

std::filesystem::path model_path(const std::string& name) { return ASSETS / "models" / name; }
std::filesystem::path model_path(std::int64_t index) { return model_path(MODELS.at(index)); }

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
BENCHMARK(BM_LoadModel)->Arg(0)->Arg(1)->Apply(sprelo::bench::repeat_slow);

// Every transcription pays for one new decoding state; the first of a process
// is timed by the "first-state" probe.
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
BENCHMARK(BM_EncodeWindow)->Arg(2)->Arg(4)->Apply(sprelo::bench::repeat_slow);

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
BENCHMARK(BM_Transcribe)->ArgsProduct({{0, 1}, {2, 4}})->Apply(sprelo::bench::repeat_slow);

// Probe "first-state": the first decoding state of a process, after loading
// the tiny-shaped model.
int first_state(const std::vector<std::string>&) {
  const auto model = sprelo::load_whisper_model(model_path(TINY_SHAPED));
  if (!model) return 1;
  const auto start = Clock::now();
  whisper_state* decoding = whisper_init_state(model->get());
  const double ms = elapsed_ms(start);
  if (decoding == nullptr) return 1;
  whisper_free_state(decoding);
  sprelo::bench::report_probe_result(std::format("{}", ms));
  return 0;
}

// Probe "transcribe MODEL THREADS": what a whisper-cli run does, the engine's
// way: read jfk.wav, load the model, transcribe, exit.
int transcribe_once(const std::vector<std::string>& args) {
  if (args.size() != 2 || jfk_samples().empty()) return 2;
  const auto model = sprelo::load_whisper_model(model_path(args[0]));
  if (!model) return 1;
  const auto transcript =
      sprelo::transcribe(*model, jfk_samples(), std::stoi(args[1]), sprelo::Language::English, std::nullopt);
  return transcript ? 0 : 1;
}

// Probe "decode-timings MODEL THREADS": the engine's decode on the context's
// own state, the only one whisper.cpp keeps timings for, then its timing
// report, printed as whisper-cli prints it.
int print_decode_timings(const std::vector<std::string>& args) {
  if (args.size() != 2 || jfk_samples().empty()) return 2;
  sprelo::load_ggml_backends_once();
  whisper_context* context =
      whisper_init_from_file_with_params(model_path(args[0]).c_str(), sprelo::whisper_cpu_context_params());
  if (context == nullptr) return 1;
  const auto choices = sprelo::decoding_choices(std::stoi(args[1]), sprelo::Language::English, std::nullopt);
  const int code = whisper_full(context, sprelo::whisper_decoding_params(*choices), jfk_samples().data(),
                                static_cast<int>(jfk_samples().size()));
  whisper_print_timings(context);
  whisper_free(context);
  return code == 0 ? 0 : 1;
}

// What a timing report of whisper.cpp says about one decode.
struct DecodeReport {
  int encoder_runs = 0;
  int decode_steps = 0;
  int batched_steps = 0;
  int fallbacks = 0;
  double encoder_share = 0;  // of the time of the decode's phases: mel, sample, encode, decode, batchd, prompt

  bool same_steps(const DecodeReport& other) const {
    return encoder_runs == other.encoder_runs && decode_steps == other.decode_steps &&
           batched_steps == other.batched_steps && fallbacks == other.fallbacks;
  }
  std::string describe() const {
    return std::format("encoder runs {}, decode steps {}, batched decode steps {}, temperature fallbacks {}",
                       encoder_runs, decode_steps, batched_steps, fallbacks);
  }
};

// Reads the lines "whisper_print_timings:   decode time =  12.3 ms /  14 runs (...)",
// "whisper_print_timings:      mel time =  62.1 ms" and
// "whisper_print_timings:     fallbacks =   5 p /   0 h".
std::optional<DecodeReport> read_decode_report(std::string_view output) {
  struct Phase {
    double ms = 0;
    int runs = 0;
  };
  std::map<std::string, Phase> phases;
  DecodeReport report;
  constexpr std::string_view MARK = "whisper_print_timings:";
  for (const auto piece : std::views::split(output, '\n')) {
    const std::string_view line(piece);
    if (!line.starts_with(MARK)) continue;
    const std::string rest(line.substr(MARK.size()));
    char name[16] = {};
    Phase phase;
    // The mel line has no run count; the load and total lines are not phases of the decode.
    if (std::sscanf(rest.c_str(), " %15s time = %lf ms / %d runs", name, &phase.ms, &phase.runs) >= 2 &&
        std::string_view(name) != "load" && std::string_view(name) != "total") {
      phases[name] = phase;
    }
    std::sscanf(rest.c_str(), " fallbacks = %d p", &report.fallbacks);
  }
  if (!phases.contains("encode") || !phases.contains("decode")) return std::nullopt;
  report.encoder_runs = phases["encode"].runs;
  report.decode_steps = phases["decode"].runs;
  report.batched_steps = phases["batchd"].runs;
  double phases_ms = 0;
  for (const auto& [_, phase] : phases) phases_ms += phase.ms;
  report.encoder_share = phases["encode"].ms / phases_ms;
  return report;
}

std::vector<std::string> whisper_cli_command(const std::string& model, int threads) {
  return {"whisper-cli", "-m", model_path(model).string(), "-f", JFK.string(), "-t", std::to_string(threads),
          "-bs", "1", "-bo", "1", "-l", "en", "-nfa"};
}

// The step check: one decode on each side with its timing report, which also
// brings the model and the audio into the page cache for the timed rounds.
void check_decodes_agree(const std::string& model, int threads) {
  const auto ours = sprelo::bench::run_process(
      sprelo::bench::fresh_command("decode-timings", {model, std::to_string(threads)}));
  const auto theirs = sprelo::bench::run_process(whisper_cli_command(model, threads));
  if (!ours || !theirs) {
    std::cout << "    the step check failed: " << (ours ? theirs.error() : ours.error()) << '\n';
    return;
  }
  const auto our_report = read_decode_report(ours->output);
  const auto their_report = read_decode_report(theirs->output);
  if (!our_report || !their_report) {
    std::cout << "    a timing report was not found\n";
    return;
  }
  if (our_report->same_steps(*their_report)) {
    std::cout << std::format("    both: {}\n", our_report->describe());
  } else {
    std::cout << std::format("    DECODES DIFFER: ours {}; whisper-cli {}\n", our_report->describe(),
                             their_report->describe());
  }
  std::cout << std::format("    the encoder's share of whisper's compute: ours {:.0f} %, whisper-cli {:.0f} %\n",
                           our_report->encoder_share * 100, their_report->encoder_share * 100);
}

void compare_with_whisper_cli() {
  if (!sprelo::bench::on_path("whisper-cli")) {
    std::cout << "whisper-cli is not on the PATH (Debian package whisper.cpp-tools): no peer figures\n";
    return;
  }
  std::cout << std::format("load and transcribe jfk.wav, whole processes, ours and whisper-cli alternated {} times:\n",
                           sprelo::bench::ROUNDS);
  for (const auto& model : MODELS) {
    for (const int threads : {2, 4}) {
      std::cout << std::format("  {}, {} threads:\n", model, threads);
      check_decodes_agree(model, threads);
      sprelo::bench::compare_sides(
          std::format("transcribe jfk.wav, {}, {} threads", model, threads),
          {{"ours", sprelo::bench::fresh_command("transcribe", {model, std::to_string(threads)}),
            sprelo::bench::fresh_command("idle", {})},
           {"whisper-cli", whisper_cli_command(model, threads), {"whisper-cli", "--help"}}},
          "parity");
    }
  }
}

// One piece of work for whisper_runs: its arguments before the number of runs
// in a process, that number, the figure it gives and the target of its
// Wine / Linux ratio.
struct BuildWork {
  std::string figure;
  std::vector<std::string> args;
  std::size_t runs;
  std::string target;
};

// One build's whisper_runs processes: their loads and timed runs in milliseconds.
struct BuildRuns {
  std::string name;
  std::vector<std::string> command;
  std::vector<double> loads = {};
  std::vector<double> runs = {};
};

// The text of the line of whisper_runs's output that starts with "outcome: ",
// without the carriage return that ends the lines of a Windows program.
std::string outcome_of(std::string_view output) {
  constexpr std::string_view MARK = "outcome: ";
  for (const auto piece : std::views::split(output, '\n')) {
    std::string_view line(piece);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(MARK)) return std::string(line.substr(MARK.size()));
  }
  return {};
}

// One process of each build per round, the Linux one first, each loading its
// model once and doing the work several times. Both time each step inside
// their process (under Wine the clock is the system's performance counter),
// so Wine's start-up is left out and the load, which the program pays once,
// is shown apart from the runs compared.
void compare_builds(const std::filesystem::path& windows_program, const BuildWork& work) {
  std::vector<BuildRuns> builds = {{.name = "Linux", .command = {SPRELO_WHISPER_RUNS}},
                                   {.name = "Wine", .command = {"wine", windows_program.string()}}};
  std::set<std::string> outcomes;
  std::cout << std::format("{}, {} times in a process, Linux and Windows builds alternated {} times:\n", work.figure,
                           work.runs, sprelo::bench::ROUNDS);
  for (int round = 0; round < sprelo::bench::ROUNDS; ++round) {
    for (BuildRuns& build : builds) {
      std::vector<std::string> command = build.command;
      command.insert(command.end(), work.args.begin(), work.args.end());
      command.push_back(std::to_string(work.runs));
      const auto run = sprelo::bench::run_process(command);
      if (!run) {
        std::cout << "    a run failed: " << run.error() << '\n';
        return;
      }
      const auto numbers = sprelo::bench::probe_numbers(run->output);
      if (numbers.size() != work.runs + 1) {
        std::cout << "    a run of " << build.name << " gave no result line\n";
        return;
      }
      build.loads.push_back(numbers[0]);
      build.runs.insert(build.runs.end(), numbers.begin() + 1, numbers.end());
      outcomes.insert(outcome_of(run->output));
    }
  }

  for (const BuildRuns& build : builds) {
    std::cout << std::format("    {:<5} runs {}; loads {}\n", build.name,
                             sprelo::bench::describe(sprelo::bench::spread_of(build.runs)),
                             sprelo::bench::describe(sprelo::bench::spread_of(build.loads)));
  }
  // Random weights decode to nonsense whose length sets the decoding's cost;
  // the same outcome on both sides means the same steps were timed.
  std::cout << (outcomes.size() == 1 ? std::format("    every run finds the same: {}\n", *outcomes.begin())
                                     : std::string("    THE OUTCOMES DIFFER: the runs did different work\n"));
  const double linux_ms = sprelo::bench::spread_of(builds[0].runs).median;
  const double wine_ms = sprelo::bench::spread_of(builds[1].runs).median;
  const std::string ratio = sprelo::bench::format_ratio(wine_ms / linux_ms);
  std::cout << std::format("    Windows build under Wine / Linux build: {}\n", ratio);
  sprelo::bench::add_to_summary({.figure = std::format("{}, Windows build under Wine vs Linux build", work.figure),
                                 .ours = sprelo::bench::format_ms(wine_ms),
                                 .peer = sprelo::bench::format_ms(linux_ms),
                                 .ratio = ratio,
                                 .target = work.target});
}

// The cost of the Windows build: the voice-activity check on the engine's
// two threads, and the tiny-shaped model's transcriptions at 2 and 4 threads.
void compare_with_windows_build() {
  const std::filesystem::path windows_program = SPRELO_WINDOWS_WHISPER_RUNS;
  if (!std::filesystem::exists(windows_program)) {
    std::cout << windows_program.string() << " is not built (bash scripts/build-windows): no Wine figures\n";
    return;
  }
  if (!sprelo::bench::on_path("wine") || std::getenv("WINEPREFIX") == nullptr) {
    std::cout << "no Wine prefix is set up (bash scripts/bench sets one up): no Wine figures\n";
    return;
  }
  compare_builds(windows_program, {.figure = "voice-activity check of jfk.wav, 2 threads",
                                    .args = {"vad", JFK.string()},
                                    .runs = 10,
                                    .target = "ratio <= 1.5"});
  for (const int threads : {2, 4}) {
    compare_builds(windows_program,
                   {.figure = std::format("transcribe jfk.wav, {}, {} threads", MODELS[TINY_SHAPED], threads),
                    .args = {"transcribe", model_path(TINY_SHAPED).string(), JFK.string(), std::to_string(threads)},
                    .runs = 3,
                    .target = "ratio <= 1.3"});
  }
}

void first_state_of_fresh_processes() {
  const auto runs = sprelo::bench::probe_in_fresh_processes("first-state", {}, 1);
  if (!runs) {
    std::cout << "first decoding state of a fresh process: " << runs.error() << '\n';
    return;
  }
  std::cout << std::format("first decoding state of a fresh process, {}, {} processes: {}\n", MODELS[TINY_SHAPED],
                           sprelo::bench::ROUNDS, sprelo::bench::describe(sprelo::bench::spread_of((*runs)[0])));
}

void compare() {
  first_state_of_fresh_processes();
  compare_with_whisper_cli();
  compare_with_windows_build();
}

}  // namespace

int main(int argc, char** argv) {
  return sprelo::bench::run_program(argc, argv,
                                    {.probes = {{"first-state", first_state},
                                                {"transcribe", transcribe_once},
                                                {"decode-timings", print_decode_timings}},
                                     .compare = compare});
}
