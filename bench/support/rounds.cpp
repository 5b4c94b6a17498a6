/*
 * Reduces repeated timings to their minimum and median, and gathers a probe's numbers from several
 * fresh processes.
 */
#include "bench/support/rounds.h"

#include <algorithm>
#include <format>

#include "bench/support/process.h"
#include "bench/support/summary.h"

namespace sprelo::bench {

// The vector is taken by value, so sorting leaves the caller's copy alone. For 4, 1, 3, 2 the
// sorted order is 1 2 3 4 and middle is 2, so the median is (2 + 3) / 2 = 2.5 and the min is 1.
Spread spread_of(std::vector<double> ms) {
  if (ms.empty()) return {};
  std::ranges::sort(ms);
  const std::size_t middle = ms.size() / 2;
  const double median = ms.size() % 2 == 1 ? ms[middle] : (ms[middle - 1] + ms[middle]) / 2;
  return {.min = ms.front(), .median = median};
}

std::string describe(const Spread& spread) {
  return std::format("min {}, median {}", format_ms(spread.min), format_ms(spread.median));
}

std::expected<std::vector<std::vector<double>>, std::string> probe_in_fresh_processes(
    std::string_view probe, const std::vector<std::string>& args, std::size_t count, int rounds) {
  // Holds one column per reported number. With a count of 2 and 5 rounds, values[0] gets the five
  // first numbers and values[1] the five second ones.
  std::vector<std::vector<double>> values(count);
  for (int round = 0; round < rounds; ++round) {
    const auto run = run_process(fresh_command(probe, args));
    if (!run) return std::unexpected(run.error());
    const auto numbers = probe_numbers(run->output);
    // A run that reports a different count ends all rounds, so the columns always stay the same
    // length.
    if (numbers.size() != count) {
      return std::unexpected(std::format("probe {} reported {} numbers, not {}", probe, numbers.size(), count));
    }
    for (std::size_t i = 0; i < count; ++i) values[i].push_back(numbers[i]);
  }
  return values;
}

}  // namespace sprelo::bench
