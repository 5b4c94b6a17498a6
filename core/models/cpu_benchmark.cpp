/*
 * Builds the fixed benchmark signal, times three transcriptions of it with an injectable clock,
 * and turns the fastest into a CPU class. The caching step measures only when the settings hold no
 * value yet, then writes the record to "settings.json".
 */
#include "core/models/cpu_benchmark.h"

#include <cmath>

#include "core/store/settings_file.h"

namespace sprelo {
namespace {

constexpr int BENCHMARK_RUNS = 3;

}  // namespace

std::vector<float> benchmark_signal() {
  constexpr float TWO_PI = 6.2831855f;
  std::uint32_t state = 0x12345678;
  std::vector<float> samples(BENCHMARK_SAMPLE_RATE);
  for (std::uint32_t i = 0; i < BENCHMARK_SAMPLE_RATE; ++i) {
    const float t = static_cast<float>(i) / 16000.0f;
    // The phase 2π·t·(200 + 3000·t) has an instantaneous frequency of 200 + 6000·t Hz, so the
    // sweep runs from 200 Hz at t = 0 to 6,200 Hz at t = 1.
    const float phase = ((t * 3000.0f) + 200.0f) * TWO_PI * t;
    const float sine = std::sin(phase);
    // A linear congruential step from a fixed seed makes the noise identical on every run. state
    // >> 16 lies in [0, 65536); multiplied by 2^-15 and less 1, it lies in [-1, 1), scaled to
    // [-0.05, 0.05).
    state = state * 1'664'525u + 1'013'904'223u;
    const float noise = (static_cast<float>(state >> 16) * 0x1p-15f - 1.0f) * 0.05f;
    samples[i] = noise + sine * 0.35f;
  }
  return samples;
}

std::uint64_t CpuBenchmark::milliseconds() const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(fastest);
  const auto nanoseconds = (fastest - seconds).count();
  return static_cast<std::uint64_t>(seconds.count()) * 1000 + static_cast<std::uint64_t>(nanoseconds) / 1'000'000;
}

CpuBenchmark benchmark_cpu(const BenchmarkTranscribe& transcribe, const MonotonicClock& clock) {
  const std::vector<float> signal = benchmark_signal();
  std::optional<std::chrono::nanoseconds> fastest;
  for (int run = 0; run < BENCHMARK_RUNS; ++run) {
    const auto start = clock();
    transcribe(signal, 1, BENCHMARK_SAMPLE_RATE);
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock() - start);
    if (!fastest || elapsed < *fastest) fastest = elapsed;
  }
  CpuBenchmark result;
  // Dereferencing is sound because BENCHMARK_RUNS is positive, so the loop set fastest at least
  // once.
  result.fastest = *fastest;
  result.cpu_class = cpu_class_for_benchmark(result.milliseconds());
  return result;
}

std::optional<CachedBenchmark> cache_cpu_benchmark(Settings& settings, const std::filesystem::path& data_dir,
                                                   const BenchmarkTranscribe& transcribe,
                                                   const MonotonicClock& clock) {
  if (settings.cpu_benchmark_ms) return std::nullopt;
  const CpuBenchmark benchmark = benchmark_cpu(transcribe, clock);
  settings.cpu_benchmark_ms = benchmark.milliseconds();
  return CachedBenchmark{benchmark, write_settings(settings, data_dir)};
}

}  // namespace sprelo
