#pragma once
// Figures from several runs, told by the fastest and the median run: the
// fastest shows what the code can do, the median what it usually does on a
// machine that others share. First-call figures come from a probe run in
// several fresh processes.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sprelo::bench {

// Runs of every side-by-side comparison and first-call figure.
inline constexpr int ROUNDS = 5;

struct Spread {
  double min = 0;
  double median = 0;
};

// The fastest and the median of some times (the mean of the middle two for
// an even count); zeros for none.
Spread spread_of(std::vector<double> ms);

// "min 12.3 ms, median 12.9 ms"
std::string describe(const Spread& spread);

// Runs `probe` with `args` in a fresh process of this program once per round
// and gives, for each of the `count` numbers its result holds, their values
// from every round; or the first failure.
std::expected<std::vector<std::vector<double>>, std::string> probe_in_fresh_processes(
    std::string_view probe, const std::vector<std::string>& args, std::size_t count, int rounds = ROUNDS);

}  // namespace sprelo::bench
