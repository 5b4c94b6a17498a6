// The audio hot paths: resampling a minute of stereo audio to 16 kHz mono
// (reported as time per second of audio, beside miniaudio's own linear
// converter doing the same job), and the capture callback's cost per 10 ms
// block while recording and while filling the pre-roll.

#include <benchmark/benchmark.h>
#include <miniaudio.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/speech/audio.h"

namespace {

constexpr int AUDIO_SECONDS = 60;

std::vector<float> stereo_tone(std::uint32_t rate, int seconds) {
  std::vector<float> samples(std::size_t{rate} * 2 * static_cast<std::size_t>(seconds));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.5f * std::sin(static_cast<float>(i / 2) * 0.05f) + (i % 2 == 0 ? 0.01f : -0.01f);
  }
  return samples;
}

void report_per_audio_second(benchmark::State& state) {
  state.counters["time_per_audio_second"] = benchmark::Counter(
      AUDIO_SECONDS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ResampleTo16k(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const auto input = stereo_tone(rate, AUDIO_SECONDS);
  for (auto _ : state) {
    auto output = sprelo::resample_to_16k(input, 2, rate);
    benchmark::DoNotOptimize(output.data());
  }
  report_per_audio_second(state);
}
BENCHMARK(BM_ResampleTo16k)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

// The peer: miniaudio's data converter, stereo to mono and linear resampling
// without its low-pass filter, which is the same work.
void BM_MiniaudioConverterTo16k(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const auto input = stereo_tone(rate, AUDIO_SECONDS);
  ma_data_converter_config config = ma_data_converter_config_init(ma_format_f32, ma_format_f32, 2, 1, rate, 16000);
  config.resampling.algorithm = ma_resample_algorithm_linear;
  config.resampling.linear.lpfOrder = 0;
  ma_data_converter converter;
  if (ma_data_converter_init(&config, nullptr, &converter) != MA_SUCCESS) {
    state.SkipWithError("miniaudio's converter did not initialise");
    return;
  }
  std::vector<float> output(std::size_t{16000} * AUDIO_SECONDS + 16);
  for (auto _ : state) {
    ma_data_converter_reset(&converter);
    ma_uint64 frames_in = input.size() / 2;
    ma_uint64 frames_out = output.size();
    ma_data_converter_process_pcm_frames(&converter, input.data(), &frames_in, output.data(), &frames_out);
    benchmark::DoNotOptimize(output.data());
  }
  ma_data_converter_uninit(&converter, nullptr);
  report_per_audio_second(state);
}
BENCHMARK(BM_MiniaudioConverterTo16k)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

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
    if (recording && ++blocks == 100 * AUDIO_SECONDS) {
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

}  // namespace

BENCHMARK_MAIN();
