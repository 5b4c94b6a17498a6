#include "winshell/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pixels.h"
#include "winshell/standin/pixel_canvas.h"

namespace sprelo {
namespace {

// The canvas's alpha as text (see alpha_map) after filling the capsules in black as one figure set.
std::vector<std::string> filled(std::int32_t width, std::int32_t height, const std::vector<Capsule>& capsules) {
  PixelDrawingLayer layer;
  auto canvas = layer.create_canvas(width, height);
  canvas->fill_capsules(capsules, 0xFF000000);
  return alpha_map(canvas->pixels(), width, height);
}

TEST(Canvas, CapsulesHaveSemicircularEndsAcrossTheirShorterSide) {
  const struct {
    const char* name;
    std::int32_t width, height;
    std::vector<Capsule> capsules;
    std::vector<std::string> alpha;
  } cases[] = {
      {"lying 10 x 4", 12, 6, {{.x = 1, .y = 1, .width = 10, .height = 4}},
       {"............",
        ".5e######e5.",
        ".e########e.",
        ".e########e.",
        ".5e######e5.",
        "............"}},
      {"upright 4 x 10", 6, 12, {{.x = 1, .y = 1, .width = 4, .height = 10}},
       {"......", ".5ee5.", ".e##e.", ".####.", ".####.", ".####.", ".####.", ".####.", ".####.", ".e##e.", ".5ee5.",
        "......"}},
      {"circle 6 x 6", 8, 8, {{.x = 1, .y = 1, .width = 6, .height = 6}},
       {"........", ".08ff80.", ".8####8.", ".f####f.", ".f####f.", ".8####8.", ".08ff80.", "........"}},
      {"no width", 6, 6, {{.x = 1, .y = 1, .width = 0, .height = 4}}, std::vector<std::string>(6, "......")},
      {"no height", 6, 6, {{.x = 1, .y = 1, .width = 4, .height = -2}}, std::vector<std::string>(6, "......")},
      // Filled as one set, a capsule inside another is a hole and where two overlap is a hole too.
      {"a hole", 12, 6, {{.x = 0, .y = 0, .width = 12, .height = 6}, {.x = 4, .y = 2, .width = 4, .height = 2}},
       {"08f######f80", "8##########8", "f###3..3###f", "f###3..3###f", "8##########8", "08f######f80"}},
      {"an overlap", 8, 4, {{.x = 0, .y = 0, .width = 5, .height = 4}, {.x = 3, .y = 0, .width = 5, .height = 4}},
       {"5e#99#e5", "e##11##e", "e##11##e", "5e#99#e5"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filled(c.width, c.height, c.capsules), c.alpha) << c.name;
  }
}

TEST(Canvas, PaintsPremultipliedSourceOver) {
  PixelDrawingLayer layer;
  auto canvas = layer.create_canvas(4, 4);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->pixels().size(), 4u * 4 * 4);
  EXPECT_EQ(pixel_at(canvas->pixels(), 4, 1, 1), (std::vector<std::uint8_t>{0, 0, 0, 0}));

  // Stored as blue, green, red, alpha; a capsule reaching past the canvas is clipped.
  fill_capsule(*canvas, {.x = -10, .y = 0, .width = 30, .height = 4}, 0xB06461E0);
  EXPECT_EQ(pixel_at(canvas->pixels(), 4, 1, 1), (std::vector<std::uint8_t>{0x9B, 0x43, 0x45, 0xB0}));
  fill_capsule(*canvas, {.x = 0, .y = 0, .width = 4, .height = 4}, 0xFF17181F);
  EXPECT_EQ(pixel_at(canvas->pixels(), 4, 1, 1), (std::vector<std::uint8_t>{0x1F, 0x18, 0x17, 0xFF}));
}

TEST(Canvas, SidesOfZeroOrLessMakeNoCanvas) {
  PixelDrawingLayer layer;
  EXPECT_EQ(layer.create_canvas(0, 5), nullptr);
  EXPECT_EQ(layer.create_canvas(5, -1), nullptr);
  EXPECT_NE(layer.create_canvas(1, 1), nullptr);
}

TEST(Canvas, FontsAreMadeOncePerHeight) {
  PixelDrawingLayer layer;
  const Font* font = layer.pill_font(11);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->pixel_height(), 11);
  EXPECT_EQ(layer.pill_font(11), font);
  EXPECT_NE(layer.pill_font(12), font);
}

TEST(Canvas, EmptyTextMeasuresNothing) {
  PixelDrawingLayer layer;
  const Font& font = *layer.pill_font(10);
  auto canvas = layer.create_canvas(2, 2);
  EXPECT_EQ(canvas->measure_text("", font), TextSize{});
  EXPECT_EQ(layer.measure_text_offscreen("", font), TextSize{});
  // The stand-in's rule: half the height per character, one height per line.
  EXPECT_EQ(canvas->measure_text("ab", font), (TextSize{.width = 10, .height = 10}));
  EXPECT_EQ(layer.measure_text_offscreen("\xE2\x87\xA7" "ES", font), (TextSize{.width = 15, .height = 10}));
}

}  // namespace
}  // namespace sprelo
