#include "core/os/filetime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace sprelo {
namespace {

TEST(ElapsedSinceCreation, SubtractsFiletimesInNanoseconds) {
  constexpr std::uint64_t EPOCH = UNIX_EPOCH_FILETIME;
  constexpr std::uint64_t SECOND = 10'000'000;  // FILETIME units
  struct Case {
    std::uint64_t created;
    std::uint64_t now;
    std::optional<ProcessElapsed> elapsed;
  };
  const std::vector<Case> cases = {
      {EPOCH + 5 * SECOND, EPOCH + 7 * SECOND + 3, ProcessElapsed{2, 300}},
      {EPOCH + 5 * SECOND + 9'999'999, EPOCH + 6 * SECOND, ProcessElapsed{0, 100}},
      {EPOCH + 1, EPOCH + 1, ProcessElapsed{0, 0}},
      {EPOCH + SECOND, EPOCH + SECOND - 1, std::nullopt},  // the clock went back
      {EPOCH, EPOCH + SECOND, std::nullopt},               // created not later than 1970
      {EPOCH - 1, EPOCH + SECOND, std::nullopt},
      {EPOCH + SECOND, EPOCH - 1, std::nullopt},           // now before 1970
      // 2^64 ns is about 584 years: a longer difference gives nothing.
      {EPOCH + 1, EPOCH + 600ULL * 365 * 86'400 * SECOND, std::nullopt},
      {EPOCH + 1, EPOCH + 1 + 500ULL * 365 * 86'400 * SECOND, ProcessElapsed{500ULL * 365 * 86'400, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(elapsed_since_creation(c.created, c.now), c.elapsed) << c.created << " " << c.now;
  }
}

}  // namespace
}  // namespace sprelo
