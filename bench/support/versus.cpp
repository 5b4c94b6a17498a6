/*
 * Times each side's work and idle commands over the rounds, reduces them to spreads, prints them
 * and writes one summary row per peer.
 */
#include "bench/support/versus.h"

#include <format>
#include <iostream>

#include "bench/support/process.h"
#include "bench/support/rounds.h"
#include "bench/support/summary.h"

namespace sprelo::bench {

void compare_sides(std::string_view figure, const std::vector<Side>& sides, std::string_view target) {
  std::vector<std::vector<double>> work(sides.size());
  std::vector<std::vector<double>> idle(sides.size());
  for (int round = 0; round < ROUNDS; ++round) {
    for (std::size_t i = 0; i < sides.size(); ++i) {
      const auto work_run = run_process(sides[i].work);
      // When the work run failed, idle_run holds that failure itself, so a single check below
      // catches a failure of either run.
      const auto idle_run = work_run ? run_process(sides[i].idle) : work_run;
      if (!idle_run) {
        std::cout << "    a run failed: " << idle_run.error() << '\n';
        // Returns before anything is printed or added, so a failed run leaves the summary without
        // this figure.
        return;
      }
      work[i].push_back(work_run->ms);
      idle[i].push_back(idle_run->ms);
    }
  }

  std::vector<double> net_medians;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const Spread whole = spread_of(work[i]);
    const Spread start_up = spread_of(idle[i]);
    // Net time is the work itself. A 120 ms median whole run with a 30 ms median start-up gives 90
    // ms.
    net_medians.push_back(whole.median - start_up.median);
    std::cout << std::format("    {:<13} whole runs {}; start-up median {}\n", sides[i].name, describe(whole),
                             format_ms(start_up.median));
  }
  const double ours_whole = spread_of(work[0]).median;
  // Index 0 is ours, so the peers start at 1. A net of 45 ms against a peer's 90 ms gives a ratio
  // of 0.50.
  for (std::size_t i = 1; i < sides.size(); ++i) {
    const double whole_ratio = ours_whole / spread_of(work[i]).median;
    const double net_ratio = net_medians[0] / net_medians[i];
    std::cout << std::format("    ours / {}: {} whole runs, {} less start-up\n", sides[i].name,
                             format_ratio(whole_ratio), format_ratio(net_ratio));
    add_to_summary({.figure = std::format("{}, vs {}, less start-up", figure, sides[i].name),
                    .ours = format_ms(net_medians[0]),
                    .peer = format_ms(net_medians[i]),
                    .ratio = format_ratio(net_ratio),
                    .target = std::string(target)});
  }
}

}  // namespace sprelo::bench
