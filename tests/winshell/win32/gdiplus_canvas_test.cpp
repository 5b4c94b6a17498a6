#include <gtest/gtest.h>

#include <vector>

#include "tests/support/pixels.h"
#include "winshell/canvas.h"
#include "winshell/tray_icon.h"

namespace sprelo {
namespace {

TEST(GdiplusCanvas, FillsCapsulesWithHolesInPremultipliedPixels) {
  auto canvas = system_drawing_layer().create_canvas(12, 6);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(pixel_at(canvas->pixels(), 12, 5, 3), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  const std::vector<Capsule> body_with_hole = {{.x = 0, .y = 0, .width = 12, .height = 6},
                                               {.x = 4, .y = 2, .width = 4, .height = 2}};
  canvas->fill_capsules(body_with_hole, 0xFF17181F);
  const auto pixels = canvas->pixels();
  EXPECT_EQ(pixel_at(pixels, 12, 2, 3), (std::vector<std::uint8_t>{0x1F, 0x18, 0x17, 0xFF}));
  EXPECT_EQ(pixel_at(pixels, 12, 5, 2)[3], 0) << "inside the hole";
  EXPECT_EQ(pixel_at(pixels, 12, 0, 0)[3], 0) << "outside the rounded end";
  EXPECT_GT(pixel_at(pixels, 12, 0, 3)[3], 0) << "the end's middle";
}

TEST(GdiplusCanvas, SidesOfZeroOrLessMakeNoCanvas) {
  EXPECT_EQ(system_drawing_layer().create_canvas(0, 4), nullptr);
  EXPECT_EQ(system_drawing_layer().create_canvas(4, -1), nullptr);
}

TEST(GdiplusCanvas, FontsAreKeptAndTextIsMeasuredAndDrawn) {
  DrawingLayer& layer = system_drawing_layer();
  const Font* font = layer.pill_font(11);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(layer.pill_font(11), font);

  EXPECT_EQ(layer.measure_text_offscreen("", *font), TextSize{});
  const TextSize badge = layer.measure_text_offscreen("EN", *font);
  EXPECT_GT(badge.width, 0);
  EXPECT_GT(badge.height, 0);
  EXPECT_GT(layer.measure_text_offscreen("ENGLISH", *font).width, badge.width);

  auto canvas = layer.create_canvas(40, 20);
  EXPECT_EQ(canvas->measure_text("EN", *font), badge);
  canvas->draw_text("", *font, 0xFF6461E0, 2, 2);
  const std::vector<std::uint8_t> blank(canvas->pixels().begin(), canvas->pixels().end());
  EXPECT_EQ(blank, std::vector<std::uint8_t>(40 * 20 * 4, 0));
  canvas->draw_text("EN", *font, 0xFF6461E0, 2, 2);
  EXPECT_NE(std::vector<std::uint8_t>(canvas->pixels().begin(), canvas->pixels().end()), blank);
}

TEST(GdiplusCanvas, TrayImageHasBarHolesAndTheGlyphColour) {
  const auto image = render_tray_icon(system_drawing_layer(), 32, TRAY_GLYPH_ON_DARK_TASKBAR);
  ASSERT_TRUE(image.has_value());
  for (const auto& [x, y] : {std::pair{8, 15}, std::pair{13, 16}, std::pair{18, 15}, std::pair{23, 16}}) {
    EXPECT_EQ(pixel_at(*image, 32, x, y), (std::vector<std::uint8_t>{0, 0, 0, 0})) << x << ", " << y;
  }
  EXPECT_EQ(pixel_at(*image, 32, 3, 15), (std::vector<std::uint8_t>{245, 245, 248, 255}));
  EXPECT_EQ(pixel_at(*image, 32, 0, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace sprelo
