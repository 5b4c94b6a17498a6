#include "winshell/tray_icon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/pixels.h"
#include "winshell/standin/pixel_canvas.h"

namespace sprelo {
namespace {

TEST(TrayIcon, SizeIsTheSmallIconWidthWithin16To64) {
  const struct {
    std::int32_t small_icon_width;
    std::uint32_t size;
  } cases[] = {{16, 16}, {20, 20}, {12, 16}, {96, 64}, {0, 16}, {-1, 64}};
  for (const auto& c : cases) EXPECT_EQ(tray_icon_size_for(c.small_icon_width), c.size) << c.small_icon_width;
}

TEST(TrayIcon, ColourContrastsWithTheTaskbar) {
  EXPECT_EQ(tray_glyph_colour(true), 0xFF17181Fu);
  EXPECT_EQ(tray_glyph_colour(false), 0xFFF5F5F8u);
}

TEST(TrayIcon, FiguresSnapTheSameShapeToEachSize) {
  EXPECT_EQ(tray_icon_figures(16), (std::array<Capsule, 5>{{{8, 41, 112, 46},
                                                             {31, 57, 9, 13},
                                                             {50, 46, 9, 36},
                                                             {68, 52, 9, 23},
                                                             {86, 56, 9, 16}}}));
  EXPECT_EQ(tray_icon_figures(32), (std::array<Capsule, 5>{{{8, 79, 240, 99},
                                                             {57, 114, 18, 28},
                                                             {97, 89, 18, 78},
                                                             {136, 103, 18, 49},
                                                             {176, 110, 18, 35}}}));
}

TEST(TrayIcon, ReductionAveragesBlocksAndUndoesPremultiplication) {
  // One 8 x 8 block: the top half premultiplied near white at full alpha, the rest transparent.
  std::vector<std::uint8_t> half(8 * 8 * 4, 0);
  for (std::size_t i = 0; i < 8 * 4 * 4; i += 4) {
    half[i] = 248;
    half[i + 1] = 245;
    half[i + 2] = 245;
    half[i + 3] = 255;
  }
  // Each average is truncated before it is scaled back, so blue comes out one above the glyph's own 248.
  EXPECT_EQ(reduce_blocks(half, 1), (std::vector<std::uint8_t>{245, 245, 249, 127}));

  // Less than one whole pixel's alpha in the block is transparent black; exactly one is alpha 1.
  std::vector<std::uint8_t> faint(8 * 8 * 4, 0);
  faint[0] = 64;
  faint[3] = 63;
  EXPECT_EQ(reduce_blocks(faint, 1), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  faint[3] = 64;
  EXPECT_EQ(reduce_blocks(faint, 1), (std::vector<std::uint8_t>{0, 0, 255, 1}));
}

TEST(TrayIcon, NoSizeGivesNoImage) {
  PixelDrawingLayer layer;
  EXPECT_FALSE(render_tray_icon(layer, 0, TRAY_GLYPH_ON_DARK_TASKBAR).has_value());
}

// The two sizes' alpha, as alpha_map writes it.
const std::vector<std::string> ALPHA_16 = {
    "................",
    "................",
    "................",
    "................",
    "................",
    ".08dddbdddddd80.",
    ".8####4adc####8.",
    ".e#e3#3975c3##e.",
    ".e#f5#3986c3##e.",
    ".8####4aed####8.",
    ".08dddbdddddd80.",
    "................",
    "................",
    "................",
    "................",
    "................",
};
const std::vector<std::string> ALPHA_32 = {
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "......11111111111111111111......",
    "...07e####################e70...",
    "..1d########73d#############d1..",
    ".0d#########2.9##fe##########d0.",
    ".6##########1.9##20e##ed######6.",
    ".c#####95e##1.9##..b##10d#####c.",
    ".f#####2.a##1.9##..b##..b#####f.",
    ".f#####2.a##1.9##..b##..b#####f.",
    ".d#####95e##1.9##..b##20e#####d.",
    ".7##########1.9##41e##fe######7.",
    ".0e#########2.9##############e0.",
    "..3e########73d#############e3..",
    "...19f####################f91...",
    ".....0333333333333333333330.....",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

TEST(TrayIcon, ImagesAreTheCapsuleWithFourBarHolesInTheGlyphColour) {
  PixelDrawingLayer layer;
  const struct {
    std::uint32_t n;
    const std::vector<std::string>& alpha;
  } sizes[] = {{16, ALPHA_16}, {32, ALPHA_32}};
  for (const auto& size : sizes) {
    for (const bool light_taskbar : {true, false}) {
      const Argb colour = tray_glyph_colour(light_taskbar);
      const auto image = render_tray_icon(layer, size.n, colour);
      ASSERT_TRUE(image.has_value());
      ASSERT_EQ(image->size(), size.n * size.n * 4);
      EXPECT_EQ(alpha_map(*image, size.n, size.n), size.alpha) << size.n << " px, light taskbar " << light_taskbar;
      // Red, green, blue: the glyph's own where the body covers the pixel, and close to it on edges
      // covered a quarter or more (fainter ones lose precision to the integer averages).
      const int glyph[3] = {static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                            static_cast<int>(colour & 0xFF)};
      for (std::size_t i = 0; i < image->size(); i += 4) {
        const std::uint8_t alpha = (*image)[i + 3];
        for (int c = 0; c < 3; ++c) {
          const int channel = (*image)[i + c];
          if (alpha == 0) {
            EXPECT_EQ(channel, 0) << "pixel " << i / 4;
          } else if (alpha == 255) {
            EXPECT_EQ(channel, glyph[c]) << "pixel " << i / 4;
          } else if (alpha >= 64) {
            EXPECT_LE(std::abs(channel - glyph[c]), 4) << "pixel " << i / 4 << " alpha " << int{alpha};
          }
        }
      }
    }
  }
  // Inside the bar holes of the 32-pixel image nothing is painted.
  const auto image = render_tray_icon(layer, 32, TRAY_GLYPH_ON_DARK_TASKBAR);
  for (const auto& [x, y] : {std::pair{8, 15}, std::pair{13, 16}, std::pair{18, 15}, std::pair{23, 16}}) {
    EXPECT_EQ(pixel_at(*image, 32, x, y), (std::vector<std::uint8_t>{0, 0, 0, 0})) << x << ", " << y;
  }
  EXPECT_EQ(pixel_at(*image, 32, 3, 15), (std::vector<std::uint8_t>{245, 245, 248, 255}));
}

}  // namespace
}  // namespace sprelo
