// SHA-256 of model files: hashing bytes in memory, and digesting a 256 MiB
// file as the deep integrity check and the download verification do, in MB/s.
// When sha256sum is on the PATH, the same file is digested by it in the same
// run and both rates are printed (the file is in the page cache for both).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <format>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <unistd.h>

#include "bench/support/main.h"
#include "core/models/sha256.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t FILE_BYTES = 256u << 20;

std::string random_bytes(std::size_t count) {
  std::mt19937_64 random(42);
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i + 8 <= count; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  return bytes;
}

// A file of random bytes in the temp folder, removed at exit.
class BenchFile {
 public:
  BenchFile() : path_(std::filesystem::temp_directory_path() / std::format("sprelo-sha256-bench-{}.bin", ::getpid())) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    const std::string chunk = random_bytes(1u << 20);
    for (std::size_t written = 0; written < FILE_BYTES; written += chunk.size()) out << chunk;
  }
  ~BenchFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const BenchFile& bench_file() {
  static const BenchFile file;
  return file;
}

void BM_Sha256Update(benchmark::State& state) {
  const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)));
  sprelo::Sha256 hasher;
  for (auto _ : state) hasher.update(bytes);
  benchmark::DoNotOptimize(hasher.finish_hex());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256Update)->Arg(4096)->Arg(1 << 20);

void BM_Sha256File(benchmark::State& state) {
  const auto& path = bench_file().path();
  for (auto _ : state) {
    auto digest = sprelo::sha256_file(path);
    if (!digest) state.SkipWithError(digest.error().message());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_BYTES));
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->UseRealTime();

double mb_per_second(Clock::duration elapsed) {
  return static_cast<double>(FILE_BYTES) / 1e6 / std::chrono::duration<double>(elapsed).count();
}

// The digest printed by sha256sum, or empty when it failed.
std::string sha256sum_digest(const std::filesystem::path& path) {
  const std::string command = std::format("sha256sum '{}'", path.string());
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char digest[65] = {};
  const std::size_t got = std::fread(digest, 1, 64, pipe);
  char rest[512];
  while (std::fread(rest, 1, sizeof rest, pipe) > 0) {
  }
  if (::pclose(pipe) != 0 || got != 64) return {};
  return digest;
}

void compare_with_sha256sum() {
  if (std::system("command -v sha256sum >/dev/null 2>&1") != 0) {
    std::cout << "sha256sum is not on the PATH: no peer figures\n";
    return;
  }
  const auto& path = bench_file().path();
  (void)sprelo::sha256_file(path);  // both runs read from the page cache
  std::cout << std::format("digest of a {} MiB file, ours against sha256sum:\n", FILE_BYTES >> 20);
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    const auto ours = sprelo::sha256_file(path);
    const auto ours_elapsed = Clock::now() - start;
    start = Clock::now();
    const std::string theirs = sha256sum_digest(path);
    const auto theirs_elapsed = Clock::now() - start;
    if (!ours || theirs.empty()) {
      std::cout << "  a run failed\n";
      return;
    }
    std::cout << std::format("  ours {:.0f} MB/s, sha256sum {:.0f} MB/s, ratio {:.2f}{}\n", mb_per_second(ours_elapsed),
                             mb_per_second(theirs_elapsed), mb_per_second(ours_elapsed) / mb_per_second(theirs_elapsed),
                             *ours == theirs ? "" : " (DIGESTS DIFFER)");
  }
}

}  // namespace

int main(int argc, char** argv) { return sprelo::bench::run_benchmarks_then(argc, argv, compare_with_sha256sum); }
