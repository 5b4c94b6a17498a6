// The way from the hotkey's release to the text: finish_capture and
// process_capture on jfk.wav and on its first 5 s, recorded through the
// stand-in microphone at 48 kHz stereo, decoded by random-tiny-shaped.bin on
// 4 threads with the clean-up at level rules, every clean-up switch on, 20
// custom words and the history on disk. Printed per dictation: the total,
// whisper's decode, the voice-activity check, and the rest (everything else:
// the budget is 10 ms) with its share of the decode. Then a five-minute voice
// note, and level local_llm with the real llama-server on the 5 s clip,
// its round trip reported apart from the rest.

#include <benchmark/benchmark.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <format>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/byo/local_llm.h"
#include "core/engine/pipeline.h"
#include "core/speech/wav.h"
#include "tests/support/files.h"
#include "tests/support/standin_audio_host.h"

namespace {

using sprelo::Engine;

const std::filesystem::path ASSETS = SPRELO_ASSETS_DIR;
const std::filesystem::path JFK = ASSETS / "audio/jfk.wav";
const std::filesystem::path MODEL = ASSETS / "models/random-tiny-shaped.bin";
const std::filesystem::path LLAMA_SERVER = "/usr/bin/llama-server";
const std::filesystem::path CHAT_MODEL = ASSETS / "llm/tiny-chat-bpe.gguf";
constexpr std::size_t SAMPLE_RATE = 16000;

const std::vector<float>& jfk_samples() {
  static const std::vector<float> samples = [] {
    auto audio = sprelo::read_wav(sprelo::testing::read_file_bytes(JFK));
    return audio ? audio->samples : std::vector<float>{};
  }();
  return samples;
}

std::vector<float> first_seconds(std::size_t seconds) {
  const auto& jfk = jfk_samples();
  return {jfk.begin(), jfk.begin() + static_cast<std::ptrdiff_t>(std::min(jfk.size(), seconds * SAMPLE_RATE))};
}

// jfk.wav over and over for `seconds`.
std::vector<float> tiled(std::size_t seconds) {
  std::vector<float> out;
  while (out.size() < seconds * SAMPLE_RATE) out.insert(out.end(), jfk_samples().begin(), jfk_samples().end());
  out.resize(seconds * SAMPLE_RATE);
  return out;
}

std::vector<float> as_48k_stereo(const std::vector<float>& mono) {
  std::vector<float> out;
  out.reserve(mono.size() * 6);
  for (const float sample : mono) out.insert(out.end(), 6, sample);
  return out;
}

// An engine as a user has it, in a data directory of its own.
class Rig {
 public:
  explicit Rig(sprelo::CleanupLevel level) {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / std::format("sprelo-release-to-text-{}", random());
    sprelo::Settings settings = sprelo::default_settings();
    settings.cleanup.level = level;
    auto started = sprelo::start_engine(
        {.settings = settings, .data_dir = dir_, .model_path = MODEL, .decode_threads = 4, .audio_host = host_});
    if (!started) {
      error_ = sprelo::fmt_engine_error(started.error());
      return;
    }
    engine_ = std::make_unique<Engine>(std::move(*started));
    std::vector<sprelo::Entry> words;
    for (int i = 0; i < 20; ++i) words.push_back({std::format("Term{}", i), {std::format("term number {}", i)}});
    sprelo::set_dictionary_entries(*engine_, std::move(words));
  }
  ~Rig() {
    engine_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  Engine* engine() { return engine_.get(); }
  sprelo::testing::StandinAudioHost& host() { return host_; }
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path dir_;
  sprelo::testing::StandinAudioHost host_;
  std::unique_ptr<Engine> engine_;
  std::string error_;
};

double ms(std::chrono::microseconds time) { return static_cast<double>(time.count()) / 1000.0; }

// Sums of the per-stage times over the iterations, printed as averages.
struct Totals {
  double total = 0, decode = 0, vad = 0, cleanup = 0, resample = 0, history = 0;
  std::string outcome;  // of the last dictation: its clean-up stage, or why it gave no text

  void add(const sprelo::PipelineTrace& trace, const std::expected<std::string, sprelo::EngineError>& result,
           double total_ms) {
    total += total_ms;
    decode += ms(trace.decode);
    vad += ms(trace.vad);
    cleanup += ms(trace.cleanup);
    resample += ms(trace.resample);
    history += ms(trace.history);
    outcome = result ? "stage " + sprelo::cleanup_stage_name(trace.stage.value_or(sprelo::CleanupStage::rules()))
                     : sprelo::fmt_engine_error(result.error());
  }

  // With `server_apart`, the clean-up (the server's round trip) is reported
  // on its own and left out of the rest.
  void report(benchmark::State& state, bool server_apart) const {
    const auto average = [&](double sum) {
      return benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    };
    const double rest = total - decode - vad - (server_apart ? cleanup : 0.0);
    state.counters["total_ms"] = average(total);
    state.counters["decode_ms"] = average(decode);
    state.counters["vad_ms"] = average(vad);
    state.counters["rest_ms"] = average(rest);
    state.counters["resample_ms"] = average(resample);
    state.counters["history_ms"] = average(history);
    if (!server_apart) state.counters["cleanup_ms"] = average(cleanup);
    state.counters["rest_share_of_decode_%"] = decode > 0 ? 100.0 * rest / decode : 0.0;
    if (server_apart) state.counters["server_ms"] = average(cleanup);
  }
};

// Skips the benchmark when something it needs is missing.
bool ready(benchmark::State& state, Rig& rig) {
  if (jfk_samples().empty()) {
    state.SkipWithError("test data not found: " + JFK.string());
  } else if (rig.engine() == nullptr) {
    state.SkipWithError(rig.error() + " (" + MODEL.string() + ")");
  } else {
    return true;
  }
  return false;
}

// One dictation through the microphone; only release to text is timed.
void dictate(benchmark::State& state, Rig& rig, const std::vector<float>& stereo, Totals& totals) {
  Engine& engine = *rig.engine();
  if (!sprelo::start_capture(engine)) state.SkipWithError("the capture did not start");
  rig.host().hear(stereo);
  rig.host().settle();
  sprelo::PipelineTrace trace;
  const auto released = std::chrono::steady_clock::now();
  if (!sprelo::finish_capture(engine)) state.SkipWithError("the capture did not finish");
  const auto result = sprelo::process_capture(engine, &trace);
  const auto elapsed = std::chrono::steady_clock::now() - released;
  state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  totals.add(trace, result, std::chrono::duration<double, std::milli>(elapsed).count());
}

void BM_ReleaseToText(benchmark::State& state) {
  Rig rig(sprelo::CleanupLevel::Rules);
  if (!ready(state, rig)) return;
  const std::size_t seconds = static_cast<std::size_t>(state.range(0));
  const std::vector<float> stereo = as_48k_stereo(seconds == 0 ? jfk_samples() : first_seconds(seconds));
  Totals totals;
  for (auto _ : state) dictate(state, rig, stereo, totals);
  totals.report(state, false);
  if (state.error_occurred()) return;
  state.SetLabel(std::format("{}, {}", seconds == 0 ? "jfk.wav" : "its first 5 s", totals.outcome));
}
BENCHMARK(BM_ReleaseToText)->Arg(0)->Arg(5)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A five-minute voice note, handed in at 16 kHz mono as the voice-note job does.
void BM_FiveMinuteVoiceNote(benchmark::State& state) {
  Rig rig(sprelo::CleanupLevel::Rules);
  if (!ready(state, rig)) return;
  const std::vector<float> note = tiled(300);
  Totals totals;
  for (auto _ : state) {
    sprelo::set_capture_samples(*rig.engine(), note, 1, SAMPLE_RATE);
    sprelo::PipelineTrace trace;
    const auto start = std::chrono::steady_clock::now();
    const auto result = sprelo::process_capture(*rig.engine(), &trace);
    const auto elapsed = std::chrono::steady_clock::now() - start;
      state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    totals.add(trace, result, std::chrono::duration<double, std::milli>(elapsed).count());
  }
  totals.report(state, false);
  state.SetLabel(totals.outcome);
}
BENCHMARK(BM_FiveMinuteVoiceNote)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Level local_llm with the real server; its round trip is apart from the rest.
void BM_ReleaseToTextLocalLlm(benchmark::State& state) {
  if (!std::filesystem::exists(LLAMA_SERVER) || !std::filesystem::exists(CHAT_MODEL)) {
    state.SkipWithError("llama-server or " + CHAT_MODEL.string() + " not found");
    return;
  }
  Rig rig(sprelo::CleanupLevel::LocalLlm);
  if (!ready(state, rig)) return;
  Engine& engine = *rig.engine();
  const auto started = sprelo::start_local_llm({engine.log, engine.dictionary.entries, 2, engine.local_llm},
                                               {LLAMA_SERVER, CHAT_MODEL}, 2048, 30000);
  if (!started || !*started) {
    state.SkipWithError("the local server did not start");
    return;
  }
  // The first 5 s: random weights turn them into a transcript that reaches the clean-up.
  const std::vector<float> stereo = as_48k_stereo(first_seconds(5));
  Totals totals;
  for (auto _ : state) dictate(state, rig, stereo, totals);
  totals.report(state, true);
  if (state.error_occurred()) return;
  state.SetLabel("jfk.wav's first 5 s, " + totals.outcome);
}
BENCHMARK(BM_ReleaseToTextLocalLlm)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
