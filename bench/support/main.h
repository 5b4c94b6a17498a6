#pragma once
// The main of a benchmark program that, after its benchmarks, compares us with
// an outside tool in the same run. Runs the benchmarks the command line names,
// then `compare`; returns the program's exit code.

#include <benchmark/benchmark.h>

namespace sprelo::bench {

inline int run_benchmarks_then(int argc, char** argv, void (*compare)()) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compare();
  return 0;
}

}  // namespace sprelo::bench
