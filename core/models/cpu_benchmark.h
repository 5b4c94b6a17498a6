#pragma once
// The one-time CPU benchmark: the speech engine transcribes a synthetic
// one-second signal three times, and the fastest run gives the processor's
// speed class. The result is cached in the settings, so later runs never
// measure again until the cached value is removed.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/base/clock.h"
#include "core/base/outcomes.h"
#include "core/models/machine_profile.h"
#include "core/store/settings.h"

namespace sprelo {

inline constexpr std::uint32_t BENCHMARK_SAMPLE_RATE = 16000;

// One second at 16,000 Hz: a sine sweep rising from 200 Hz to 6,200 Hz at
// amplitude 0.35 plus low pseudo-random noise in [-0.05, 0.05), computed in
// single precision so that every machine times the same samples.
std::vector<float> benchmark_signal();

// Transcribes samples the way the engine dictates (its loaded model and
// thread count, English, no prompt); the text and any failure are of no
// interest to the benchmark. Given one channel at BENCHMARK_SAMPLE_RATE.
using BenchmarkTranscribe =
    std::function<void(std::span<const float> samples, std::uint16_t channels, std::uint32_t sample_rate)>;

struct CpuBenchmark {
  CpuClass cpu_class = CpuClass::NotMeasured;  // Slow, Mid or Fast after a run
  std::chrono::nanoseconds fastest{0};

  // The fastest run in whole milliseconds: seconds × 1,000 + nanoseconds / 1,000,000.
  std::uint64_t milliseconds() const;

  bool operator==(const CpuBenchmark&) const = default;
};

// Times three transcriptions of the signal and keeps the shortest (the
// earlier of equal ones); a failed run counts with its time. Never fails.
CpuBenchmark benchmark_cpu(const BenchmarkTranscribe& transcribe,
                           const MonotonicClock& clock = std::chrono::steady_clock::now);

struct CachedBenchmark {
  CpuBenchmark benchmark;
  // The write of "settings.json": success, or the settings write error.
  std::expected<void, EngineError> stored;
};

// Runs the benchmark only when `settings` hold no cpu_benchmark_ms; then sets
// it to the result's milliseconds and writes the whole record to the data
// directory. The record keeps the value even when the write fails. Gives
// none when a value was already cached.
std::optional<CachedBenchmark> cache_cpu_benchmark(Settings& settings, const std::filesystem::path& data_dir,
                                                   const BenchmarkTranscribe& transcribe,
                                                   const MonotonicClock& clock = std::chrono::steady_clock::now);

}  // namespace sprelo
