// SHA-256 of model files: hashing bytes in memory, and digesting a 256 MiB
// file as the deep integrity check and the download verification do, in MB/s.
// Then the same file is digested by whole processes in alternation: this
// program started afresh, sha256sum and openssl dgst where they are on the
// PATH (the file is in the page cache for all).

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <format>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/support/main.h"
#include "bench/support/process.h"
#include "bench/support/rounds.h"
#include "bench/support/versus.h"
#include "core/models/sha256.h"

namespace {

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

// Probe "digest FILE": a whole process that digests the file and prints it,
// as sha256sum and openssl do.
int digest_file(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  const auto digest = sprelo::sha256_file(args[0]);
  if (!digest) return 1;
  sprelo::bench::report_probe_result(*digest);
  return 0;
}

// The first run of 64 lower-case hex digits in a run's output: each side
// prints the digest beside other words.
std::string digest_in(std::string_view output) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    run = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ? run + 1 : 0;
    if (run == 64) return std::string(output.substr(i + 1 - 64, 64));
  }
  return {};
}

void compare_with_peers() {
  const std::string path = bench_file().path().string();
  std::vector<sprelo::bench::Side> sides = {
      {"ours", sprelo::bench::fresh_command("digest", {path}), sprelo::bench::fresh_command("idle", {})}};
  const sprelo::bench::Side peers[] = {
      {"sha256sum", {"sha256sum", path}, {"sha256sum", "--version"}},
      {"openssl dgst", {"openssl", "dgst", "-sha256", path}, {"openssl", "version"}}};
  for (const auto& peer : peers) {
    if (sprelo::bench::on_path(peer.work[0])) {
      sides.push_back(peer);
    } else {
      std::cout << peer.work[0] << " is not on the PATH: no figures for it\n";
    }
  }
  if (sides.size() == 1) return;

  // One untimed run of each checks the digests and brings the file into the
  // page cache for all.
  std::string our_digest;
  for (const auto& side : sides) {
    const auto run = sprelo::bench::run_process(side.work);
    if (!run) {
      std::cout << "a run failed: " << run.error() << '\n';
      return;
    }
    const std::string digest = digest_in(run->output);
    if (&side == &sides.front()) {
      our_digest = digest;
    } else if (digest != our_digest) {
      std::cout << std::format("DIGESTS DIFFER: ours {}, {} {}\n", our_digest, side.name, digest);
    }
  }
  std::cout << std::format("digest of a {} MiB file, whole processes alternated {} times:\n", FILE_BYTES >> 20,
                           sprelo::bench::ROUNDS);
  sprelo::bench::compare_sides(std::format("SHA-256 of a {} MiB file", FILE_BYTES >> 20), sides, "parity");
}

}  // namespace

int main(int argc, char** argv) {
  return sprelo::bench::run_program(argc, argv, {.probes = {{"digest", digest_file}}, .compare = compare_with_peers});
}
