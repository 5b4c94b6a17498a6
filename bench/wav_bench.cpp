// Reading a real 53-second speech file: the cost a dropped voice note pays
// before resampling.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/speech/wav.h"

namespace {

void BM_ReadWav(benchmark::State& state) {
  const auto path = std::filesystem::path(SPRELO_ASSETS_DIR) / "audio/en-wikipedia-ignore-all-rules.wav";
  std::ifstream in(path, std::ios::binary);
  // The file is read once, outside the timed loop, so only read_wav on bytes already in memory is
  // timed.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A missing file yields no bytes, and the benchmark is then skipped rather than timing an empty
  // parse.
  if (bytes.empty()) {
    state.SkipWithError("test data not found: " + path.string());
    return;
  }
  for (auto _ : state) {
    auto audio = sprelo::read_wav(bytes);
    benchmark::DoNotOptimize(audio);
  }
  // Lets the library report throughput as bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadWav);

}  // namespace

BENCHMARK_MAIN();
