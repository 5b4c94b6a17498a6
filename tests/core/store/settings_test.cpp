#include "core/store/settings.h"

#include <gtest/gtest.h>

namespace sprelo {
namespace {

TEST(Settings, ARecordHasTheLeftCtrlWindowsChordButAStoredHotkeyHasOneKey) {
  EXPECT_EQ(default_settings().hotkey, (HotkeySetting{.vk = 162, .vk2 = 91, .toggle = false}));
  EXPECT_EQ(HotkeySetting{}.vk2, std::nullopt);
  EXPECT_TRUE(default_settings().first_run_done);
}

TEST(Settings, PillScaleIsClampedToFiftyToOneHundredFifty) {
  const struct {
    std::uint8_t stored;
    std::uint8_t used;
  } cases[] = {{0, 50}, {10, 50}, {50, 50}, {51, 51}, {125, 125}, {149, 149}, {150, 150}, {200, 150}, {255, 150}};
  for (const auto& c : cases) {
    EXPECT_EQ(pill_scale_percent({.shows = PillShows::Both, .scale_percent = c.stored}), c.used) << int{c.stored};
  }
}

}  // namespace
}  // namespace sprelo
