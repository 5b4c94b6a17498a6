#pragma once
// The main of every benchmark program. It runs the benchmarks the command
// line names, adds the program's rows to the summary from their results, then
// runs the program's comparisons with outside tools. Started as
// `PROGRAM --fresh NAME ARGS...` it instead runs only the probe NAME in this
// new process and exits, which is how first-call and whole-process figures
// are measured.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace sprelo::bench {

// Work measured in a process of its own. It reports through
// report_probe_result (process.h) and returns the process's exit code. Every
// program also has the probe "idle", which does nothing: its run is the
// program's own start-up and exit.
struct Probe {
  std::string name;
  std::function<int(const std::vector<std::string>& args)> run;
};

// A summary row read from a benchmark's result: the median of its
// repetitions, or its one result.
struct SummaryFigure {
  std::string figure;
  std::string benchmark;            // the full name as printed, e.g. "BM_RulesEnglish/300"
  std::string target;               // "-" without one
  std::string peer_benchmark = {};  // a peer's benchmark of the same work, or empty
};

struct Program {
  std::vector<SummaryFigure> summary = {};
  std::vector<Probe> probes = {};
  std::function<void()> compare = {};  // side-by-side runs with outside tools, or empty
};

int run_program(int argc, char** argv, const Program& program = {});

// Settings for a benchmark whose one run takes a good part of a second or
// more (a model load, an encoder pass, a transcription): REPETITIONS
// repetitions shown as their min and median, in milliseconds of real time.
void repeat_slow(benchmark::internal::Benchmark* slow);
inline constexpr int REPETITIONS = 5;

}  // namespace sprelo::bench
