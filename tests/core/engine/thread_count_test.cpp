#include "core/engine/thread_count.h"

#include <gtest/gtest.h>

namespace sprelo {
namespace {

TEST(SttThreadCount, TheSettingOrHalfTheProcessorsWithinFourToTwelveButNoMoreThanThereAre) {
  const struct {
    std::optional<std::int32_t> setting;
    std::optional<std::uint32_t> processors;
    std::uint32_t threads;
  } cases[] = {
      {std::nullopt, 6, 4},   {std::nullopt, 8, 4},   {std::nullopt, 16, 8},  {std::nullopt, 17, 8},
      {std::nullopt, 32, 12}, {std::nullopt, 0, 4},   {std::nullopt, std::nullopt, 4},
      // fewer processors than the floor: one thread each, no more
      {std::nullopt, 1, 1},   {std::nullopt, 2, 2},   {std::nullopt, 3, 3},   {std::nullopt, 4, 4},
      {2, 2, 2},              {4, 2, 4},
      {2, 8, 2},              {1, std::nullopt, 1},   {40, 8, 40},
      // whisper cannot decode on fewer than one thread: such a setting counts as unset
      {0, 8, 4},              {-4, 8, 4},             {-4, 32, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stt_thread_count(c.setting, c.processors), c.threads)
        << c.setting.value_or(-999) << " on " << c.processors.value_or(0);
  }
}

}  // namespace
}  // namespace sprelo
