// The audio hot paths: resampling to 16 kHz mono (a minute of 44.1 kHz
// stereo, a minute and five minutes of 48 kHz stereo) beside miniaudio's own
// linear converter doing the same job, each with the most memory the call
// holds at once; the first call of a fresh process, which also pays for the
// pages its buffers touch for the first time; and the capture callback's cost
// per 10 ms block while recording and while filling the pre-roll.

#include <benchmark/benchmark.h>
#include <miniaudio.h>

#include <chrono>
#include <cmath>
#include <format>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/heap_peak.h"
#include "bench/support/main.h"
#include "bench/support/process.h"
#include "bench/support/rounds.h"
#include "bench/support/summary.h"
#include "core/speech/audio.h"

namespace {

constexpr int RECORDING_SECONDS = 60;

std::vector<float> stereo_tone(std::uint32_t rate, int seconds) {
  std::vector<float> samples(std::size_t{rate} * 2 * static_cast<std::size_t>(seconds));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.5f * std::sin(static_cast<float>(i / 2) * 0.05f) + (i % 2 == 0 ? 0.01f : -0.01f);
  }
  return samples;
}

void report_resampling(benchmark::State& state, const sprelo::bench::HeapPeak& peak) {
  state.counters["time_per_audio_second"] = benchmark::Counter(
      static_cast<double>(state.range(1)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = static_cast<double>(peak.bytes()) / 1e6;
}

// Arguments: the input's sample rate and its length in seconds.
void resampling_inputs(benchmark::internal::Benchmark* resampling) {
  resampling->Args({44100, 60})->Args({48000, 60})->Args({48000, 300})->Unit(benchmark::kMillisecond);
}

void BM_ResampleTo16k(benchmark::State& state) {
  const auto input = stereo_tone(static_cast<std::uint32_t>(state.range(0)), static_cast<int>(state.range(1)));
  const sprelo::bench::HeapPeak peak;
  for (auto _ : state) {
    auto output = sprelo::resample_to_16k(input, 2, static_cast<std::uint32_t>(state.range(0)));
    benchmark::DoNotOptimize(output.data());
  }
  report_resampling(state, peak);
}
BENCHMARK(BM_ResampleTo16k)->Apply(resampling_inputs);

// The peer: miniaudio's data converter, stereo to mono and linear resampling
// without its low-pass filter, which is the same work, into a new buffer per
// call as resample_to_16k gives one.
void BM_MiniaudioConverterTo16k(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const auto input = stereo_tone(rate, static_cast<int>(state.range(1)));
  ma_data_converter_config config = ma_data_converter_config_init(ma_format_f32, ma_format_f32, 2, 1, rate, 16000);
  config.resampling.algorithm = ma_resample_algorithm_linear;
  config.resampling.linear.lpfOrder = 0;
  ma_data_converter converter;
  if (ma_data_converter_init(&config, nullptr, &converter) != MA_SUCCESS) {
    state.SkipWithError("miniaudio's converter did not initialise");
    return;
  }
  const sprelo::bench::HeapPeak peak;
  for (auto _ : state) {
    std::vector<float> output(std::size_t{16000} * static_cast<std::size_t>(state.range(1)) + 16);
    ma_data_converter_reset(&converter);
    ma_uint64 frames_in = input.size() / 2;
    ma_uint64 frames_out = output.size();
    ma_data_converter_process_pcm_frames(&converter, input.data(), &frames_in, output.data(), &frames_out);
    benchmark::DoNotOptimize(output.data());
  }
  ma_data_converter_uninit(&converter, nullptr);
  report_resampling(state, peak);
}
BENCHMARK(BM_MiniaudioConverterTo16k)->Apply(resampling_inputs);

// A host whose stream never runs: the benchmark calls the data callback itself.
class CallbackHost final : public sprelo::AudioHost {
 public:
  std::unique_ptr<sprelo::AudioInputDevice> default_input_device() override { return std::make_unique<Device>(this); }
  sprelo::AudioDataCallback on_data;

 private:
  struct Stream final : sprelo::AudioInputStream {
    std::expected<void, std::string> play() override { return {}; }
    std::expected<void, std::string> pause() override { return {}; }
  };
  struct Device final : sprelo::AudioInputDevice {
    explicit Device(CallbackHost* host) : host(host) {}
    std::expected<sprelo::InputConfig, std::string> default_input_config() override {
      return sprelo::InputConfig{.channels = 2, .sample_rate = 48000};
    }
    std::expected<std::unique_ptr<sprelo::AudioInputStream>, std::string> build_input_stream(
        const sprelo::InputConfig&, sprelo::AudioDataCallback data, sprelo::AudioErrorCallback) override {
      host->on_data = std::move(data);
      return std::make_unique<Stream>();
    }
    CallbackHost* host;
  };
};

// 10 ms at 48 kHz stereo. Recording restarts every minute of blocks, the
// length each recording reserves room for, so the cost of a fresh recording's
// first writes is counted too.
void BM_CaptureCallback(benchmark::State& state) {
  const bool recording = state.range(0) == 1;
  CallbackHost host;
  auto controller = sprelo::open_input(host);
  if (!controller) {
    state.SkipWithError("the controller did not open");
    return;
  }
  const auto block = stereo_tone(48000, 1);
  const std::span<const float> ten_ms(block.data(), 960);
  if (recording) {
    (void)(*controller)->begin_recording();
  } else {
    (void)(*controller)->set_instant_capture(true);
  }
  int blocks = 0;
  for (auto _ : state) {
    host.on_data(ten_ms);
    if (recording && ++blocks == 100 * RECORDING_SECONDS) {
      state.PauseTiming();
      benchmark::DoNotOptimize((*controller)->stop_capture());
      (void)(*controller)->begin_recording();
      blocks = 0;
      state.ResumeTiming();
    }
  }
  state.SetLabel(recording ? "recording" : "pre-roll");
}
BENCHMARK(BM_CaptureCallback)->Arg(1)->Arg(0);

// Probe "first-resample SECONDS": the process's first resampling, of that
// much 48 kHz stereo; reports its milliseconds and the bytes it held at most.
int first_resample(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  const auto input = stereo_tone(48000, std::stoi(args[0]));
  const sprelo::bench::HeapPeak peak;
  const auto start = std::chrono::steady_clock::now();
  const auto output = sprelo::resample_to_16k(input, 2, 48000);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(output.data());
  sprelo::bench::report_probe_result(std::format("{} {}", ms, peak.bytes()));
  return 0;
}

void first_resampling_of_fresh_processes() {
  for (const int seconds : {60, 300}) {
    const auto runs = sprelo::bench::probe_in_fresh_processes("first-resample", {std::to_string(seconds)}, 2);
    if (!runs) {
      std::cout << "first resampling of a fresh process: " << runs.error() << '\n';
      return;
    }
    const auto spread = sprelo::bench::spread_of((*runs)[0]);
    const std::string peak = sprelo::bench::format_mb((*runs)[1].front());
    std::cout << std::format("resample {} s of 48 kHz stereo, first call of a fresh process, {} processes: {} ({} per "
                             "audio second), peak {}\n",
                             seconds, sprelo::bench::ROUNDS, sprelo::bench::describe(spread),
                             sprelo::bench::format_ms(spread.median / seconds), peak);
    sprelo::bench::add_to_summary(
        {.figure = std::format("resample {} s of 48 kHz stereo, first call of a process", seconds),
         .ours = std::format("{}, peak {}", sprelo::bench::format_ms(spread.median), peak),
         .peer = "-",
         .ratio = "-",
         .target = std::format("< {} ms", seconds)});
  }
}

}  // namespace

int main(int argc, char** argv) {
  return sprelo::bench::run_program(
      argc, argv,
      {.summary = {{"resample 60 s of 48 kHz stereo, warm call, vs miniaudio", "BM_ResampleTo16k/48000/60", "< 60 ms",
                    "BM_MiniaudioConverterTo16k/48000/60"},
                   {"resample 300 s of 48 kHz stereo, warm call, vs miniaudio", "BM_ResampleTo16k/48000/300",
                    "< 300 ms", "BM_MiniaudioConverterTo16k/48000/300"}},
       .probes = {{"first-resample", first_resample}},
       .compare = first_resampling_of_fresh_processes});
}
