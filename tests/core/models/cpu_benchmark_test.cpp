#include "core/models/cpu_benchmark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/speech/stt.h"
#include "core/store/settings_file.h"
#include "tests/support/assets.h"
#include "tests/support/files.h"

namespace sprelo {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// A clock that moves on only between the start and the end of each run, by
// the given run durations in turn.
class RunClock {
 public:
  explicit RunClock(std::vector<std::chrono::nanoseconds> runs) : runs_(std::move(runs)) {}

  MonotonicClock reader() {
    return [this] {
      if (reads_++ % 2 == 1) now_ += runs_.at(finished_++);
      return now_;
    };
  }

 private:
  std::vector<std::chrono::nanoseconds> runs_;
  TimePoint now_{1h};
  std::size_t reads_ = 0;
  std::size_t finished_ = 0;
};

TEST(BenchmarkSignal, OneSecondOfSweepAndNoise) {
  const std::vector<float> signal = benchmark_signal();
  ASSERT_EQ(signal.size(), 16000u);
  // t is 0 for the first sample, so it is noise alone: the first generator
  // state 1967335287 shifted right by 16 is 30019.
  EXPECT_EQ(signal[0], (30019.0f / 32768.0f - 1.0f) * 0.05f);
  EXPECT_FLOAT_EQ(signal[0], -0.0041946411f);
  EXPECT_TRUE(std::ranges::all_of(signal, [](float sample) { return std::abs(sample) < 0.4f; }));
  EXPECT_EQ(benchmark_signal(), signal);
}

TEST(BenchmarkCpu, KeepsTheFastestOfThreeRunsInWholeMilliseconds) {
  const struct {
    std::vector<std::chrono::nanoseconds> runs;
    std::uint64_t ms;
    CpuClass cpu_class;
  } cases[] = {
      {{2s, 900ms + 999'999ns, 1s}, 900, CpuClass::Fast},
      {{901ms, 950ms, 901ms}, 901, CpuClass::Mid},
      {{3s, 2500ms, 2200ms + 999'999ns}, 2200, CpuClass::Mid},
      {{2201ms, 5s, 4s}, 2201, CpuClass::Slow},
  };
  for (const auto& c : cases) {
    RunClock clock(c.runs);
    int runs = 0;
    const CpuBenchmark result = benchmark_cpu(
        [&](std::span<const float> samples, std::uint16_t channels, std::uint32_t rate) {
          ++runs;
          EXPECT_EQ(samples.size(), 16000u);
          EXPECT_EQ(channels, 1);
          EXPECT_EQ(rate, 16000u);
        },
        clock.reader());
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(result.fastest, std::ranges::min(c.runs));
    EXPECT_EQ(result.milliseconds(), c.ms);
    EXPECT_EQ(result.cpu_class, c.cpu_class);
  }
}

TEST(CacheCpuBenchmark, MeasuresWithTheEngineOnceAndStoresTheResult) {
  SPRELO_REQUIRE_ASSET("models/random-s64-l1.en.bin");
  auto model = load_whisper_model(testing::asset_path("models/random-s64-l1.en.bin"));
  ASSERT_TRUE(model.has_value()) << fmt_engine_error(model.error());
  int runs = 0;
  const BenchmarkTranscribe transcribe = [&](std::span<const float> samples, std::uint16_t, std::uint32_t) {
    ++runs;
    (void)sprelo::transcribe(*model, samples, 2, Language::English, std::nullopt);
  };
  testing::TempDir dir;
  Settings settings;

  const auto cached = cache_cpu_benchmark(settings, dir.path(), transcribe);
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(cached->stored.has_value());
  EXPECT_NE(cached->benchmark.cpu_class, CpuClass::NotMeasured);
  EXPECT_GT(cached->benchmark.fastest, 0ns);
  EXPECT_EQ(settings.cpu_benchmark_ms, cached->benchmark.milliseconds());
  EXPECT_EQ(load_settings(dir.path()).value().settings.cpu_benchmark_ms, settings.cpu_benchmark_ms);

  EXPECT_EQ(cache_cpu_benchmark(settings, dir.path(), transcribe), std::nullopt);
  EXPECT_EQ(runs, 3);
}

TEST(CacheCpuBenchmark, AFailedWriteKeepsTheValueInTheRecordAndIsReported) {
  testing::TempDir dir;
  const auto blocked = dir.path() / "data";
  testing::write_file_bytes(blocked, "a file where the data directory should be");
  Settings settings;
  RunClock clock({1200ms, 1300ms, 1250ms});

  const auto cached = cache_cpu_benchmark(settings, blocked, [](auto, auto, auto) {}, clock.reader());
  ASSERT_TRUE(cached.has_value());
  ASSERT_FALSE(cached->stored.has_value());
  EXPECT_EQ(cached->stored.error().kind(), EngineError::Kind::Settings);
  EXPECT_EQ(settings.cpu_benchmark_ms, 1200u);
}

}  // namespace
}  // namespace sprelo
