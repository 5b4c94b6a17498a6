#pragma once
// Side-by-side timing of whole processes: ours and outside tools doing the
// same work. Every round runs each side's work and then an idle run of the
// same program (one that starts, prints its version or usage, and exits), in
// the same order every round (A B A B ...), so that a change in the machine's
// load falls on every side alike. Programs differ in what they load before
// any work (whisper-cli links FFmpeg's libraries, about 150 in all), so sides
// are compared by their median whole runs and by those medians less the
// medians of their idle runs: the work itself.

#include <string>
#include <string_view>
#include <vector>

namespace sprelo::bench {

struct Side {
  std::string name;
  std::vector<std::string> work;
  std::vector<std::string> idle;
};

// Times the sides (ours first) for ROUNDS rounds, prints each side's runs and
// each peer's ratios, and adds a summary row per peer with the figures less
// start-up, named "<figure>, vs <peer>, less start-up". A failed run is
// printed and ends the comparison.
void compare_sides(std::string_view figure, const std::vector<Side>& sides, std::string_view target);

}  // namespace sprelo::bench
