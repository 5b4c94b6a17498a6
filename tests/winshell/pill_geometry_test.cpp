#include "winshell/pill_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sprelo {
namespace {

TEST(PillGeometry, FractionsTruncateAndSaturate) {
  constexpr auto MAX = std::numeric_limits<std::int32_t>::max();
  const struct {
    float value;
    std::int32_t pixels;
  } cases[] = {{10.99f, 10}, {-2.5f, -2}, {NAN, 0}, {3e9f, MAX}, {INFINITY, MAX},
               {-3e9f, std::numeric_limits<std::int32_t>::min()}};
  for (const auto& c : cases) EXPECT_EQ(truncate_to_pixels(c.value), c.pixels) << c.value;

  // 0.46 x 19 is 8.74: the label font of a 19-pixel pill is 8 px.
  EXPECT_EQ(height_fraction(0.46f, 19), 8);
  EXPECT_EQ(whole_pixels_up(49.5f), 50);
  EXPECT_EQ(whole_pixels_up(18.0f), 18);
}

TEST(PillGeometry, ThePillStandsOnTheWorkAreaWhenThereIsOne) {
  EXPECT_EQ(placement_bottom({.width = 800, .height = 600, .work_area_bottom = 560}), 560);
  EXPECT_EQ(placement_bottom({.width = 800, .height = 600, .work_area_bottom = 0}), 600);
  EXPECT_EQ(placement_bottom({.width = 800, .height = 600, .work_area_bottom = std::nullopt}), 600);
}

}  // namespace
}  // namespace sprelo
