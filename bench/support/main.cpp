/*
 * Runs a benchmark program in one of two ways: a single probe in a fresh process, or the
 * registered benchmarks through a reporter that both displays the results and records each run's
 * time in milliseconds. RecordingReporter passes every call on to the library's display reporter
 * and keeps two maps keyed by run name. add_figures_to_summary reads those maps only after
 * RunSpecifiedBenchmarks has returned. program.compare runs last, once the summary rows are
 * written.
 */
#include "bench/support/main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>

#include "bench/support/summary.h"

namespace sprelo::bench {
namespace {

// Shows the results as the command line asked and keeps each benchmark's
// median or single time for the summary.
class RecordingReporter final : public benchmark::BenchmarkReporter {
 public:
  // The default display reporter belongs to the library, which never frees it.
  RecordingReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void ReportRunsConfig(double min_time, bool has_explicit_iterations, benchmark::IterationCount iterations) override {
    display_->ReportRunsConfig(min_time, has_explicit_iterations, iterations);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Skipped runs are not recorded, so ms() gives nothing for them and add_figures_to_summary
      // leaves their row out.
      if (run.skipped != benchmark::internal::NotSkipped) continue;
      // Adjusted real time is in the run's own unit. Dividing by the unit's multiplier gives
      // seconds, and multiplying by 1e3 gives milliseconds. For example, 250 in microseconds gives
      // 250 / 1e6 × 1e3 = 0.25 ms.
      const double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      if (run.run_type == Run::RT_Iteration) {
        singles_[run.run_name.str()] = ms;
      } else if (run.aggregate_name == "median") {
        medians_[run.run_name.str()] = ms;
      }
    }
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }

  // A median, when repetitions produced one, wins over a single run's time under the same name.
  std::optional<double> ms(const std::string& benchmark) const {
    if (const auto median = medians_.find(benchmark); median != medians_.end()) return median->second;
    if (const auto single = singles_.find(benchmark); single != singles_.end()) return single->second;
    return std::nullopt;
  }

 private:
  benchmark::BenchmarkReporter* display_;
  std::map<std::string, double> singles_;
  std::map<std::string, double> medians_;
};

void add_figures_to_summary(const std::vector<SummaryFigure>& figures, const RecordingReporter& results) {
  for (const SummaryFigure& figure : figures) {
    const auto ours = results.ms(figure.benchmark);
    if (!ours) continue;  // filtered out or skipped
    // An empty peer_benchmark means there is no peer, and a peer without a result also gives "-"
    // for both peer and ratio. The ratio is ours over the peer's, so 12 ms against 24 ms gives
    // "0.50".
    const auto peer = figure.peer_benchmark.empty() ? std::nullopt : results.ms(figure.peer_benchmark);
    add_to_summary({.figure = figure.figure,
                    .ours = format_ms(*ours),
                    .peer = peer ? format_ms(*peer) : "-",
                    .ratio = peer ? format_ratio(*ours / *peer) : "-",
                    .target = figure.target});
  }
}

int run_probe(int argc, char** argv, const std::vector<Probe>& probes) {
  // argv[2] exists because run_program calls this only when argc is at least 3. The arguments
  // after the name are handed to the probe.
  const std::string_view name = argv[2];
  // "idle" is answered before the list is searched, so the process only starts and exits, and a
  // listed probe of that name is never run.
  if (name == "idle") return 0;
  for (const Probe& probe : probes) {
    if (probe.name == name) return probe.run(std::vector<std::string>(argv + 3, argv + argc));
  }
  std::cerr << "no probe named " << name << '\n';
  return 2;
}

}  // namespace

void repeat_slow(benchmark::internal::Benchmark* slow) {
  // Adds a "min" statistic beside the library's own aggregates, so the median that ms() reads is
  // still reported. DisplayAggregatesOnly keeps the single repetitions off the display.
  slow->Repetitions(REPETITIONS)
      ->ComputeStatistics("min", [](const std::vector<double>& times) { return std::ranges::min(times); })
      ->DisplayAggregatesOnly()
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

int run_program(int argc, char** argv, const Program& program) {
  // Checked before benchmark::Initialize. Otherwise "--fresh" would remain an unrecognized
  // argument and the program would end with 1.
  if (argc >= 3 && std::string_view(argv[1]) == "--fresh") return run_probe(argc, argv, program.probes);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  add_figures_to_summary(program.summary, reporter);
  if (program.compare) program.compare();
  return 0;
}

}  // namespace sprelo::bench
