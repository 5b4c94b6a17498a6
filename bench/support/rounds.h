#pragma once
// Side-by-side timing of whole processes. Each side runs once per round, in
// the same order every round (A B A B ...), so that a change in the machine's
// load falls on every side alike; a side is told by its fastest and its
// median run, and two sides are compared by the ratio of their medians.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sprelo::bench {

// Rounds of every side-by-side comparison and first-call figure.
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

// Runs each command once per round for `rounds` rounds and gives the spread
// of each command's times, or the first failure.
std::expected<std::vector<Spread>, std::string> alternate(const std::vector<std::vector<std::string>>& commands,
                                                          int rounds = ROUNDS);

// Runs `probe` with `args` in a fresh process of this program once per round
// and gives, for each of the `count` numbers its result holds, their values
// from every round; or the first failure.
std::expected<std::vector<std::vector<double>>, std::string> probe_in_fresh_processes(
    std::string_view probe, const std::vector<std::string>& args, std::size_t count, int rounds = ROUNDS);

}  // namespace sprelo::bench
