#include "winshell/pill_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pixels.h"
#include "winshell/standin/pixel_canvas.h"

namespace sprelo {
namespace {

// Premultiplied pixels (blue, green, red, alpha) of the opaque colours.
const std::vector<std::uint8_t> BODY = {0x1F, 0x18, 0x17, 0xFF};
const std::vector<std::uint8_t> INDIGO = {0xE0, 0x61, 0x64, 0xFF};
const std::vector<std::uint8_t> AMBER = {0x18, 0x9B, 0xE0, 0xFF};

TEST(PillBadge, KeepsFourPrintableAsciiCharactersUpperCased) {
  const struct {
    std::string_view text;
    std::string badge;
  } cases[] = {
      {"auto", "AUTO"}, {" en ", "EN"}, {"abcdef", "ABCD"}, {"espa\xC3\xB1ol", "ESPA"}, {"", ""}, {" \t ", ""},
      {"u\x01r", "UR"},
  };
  for (const auto& c : cases) EXPECT_EQ(badge_text(pack_badge(c.text)), c.badge) << c.text;
  EXPECT_EQ(pack_badge("en"), 0x4E45u);  // first character in the low byte
  EXPECT_EQ(pack_badge("  "), 0u);
}

TEST(PillFrame, RecordingBarsFollowTheLevelAtTheirCentres) {
  PixelDrawingLayer layer;
  const struct {
    float level;
    std::int32_t heights[4];
  } cases[] = {
      {0.0f, {4, 7, 5, 4}}, {0.25f, {7, 13, 10, 8}}, {0.5f, {8, 16, 12, 9}}, {1.0f, {10, 20, 14, 12}},
      {1.7f, {10, 20, 14, 12}}, {-0.2f, {4, 7, 5, 4}},
  };
  for (const auto& c : cases) {
    const PillLook look{.shows = PillShows::Wave, .level = c.level};
    auto canvas = render_overlay(layer, look, 76, 24);
    ASSERT_NE(canvas, nullptr);
    const auto pixels = canvas->pixels();
    for (int i = 0; i < 4; ++i) {
      // Bars 4 wide with gaps of 5 from x = 22, centred on the middle line.
      const std::int32_t centre = 22 + i * 9 + 2;
      const std::int32_t top = (24 - c.heights[i]) / 2;
      SCOPED_TRACE(testing::Message() << "level " << c.level << ", bar " << i + 1);
      EXPECT_EQ(pixel_at(pixels, 76, centre, 12), INDIGO);
      EXPECT_NE(pixel_at(pixels, 76, centre, top), BODY);
      EXPECT_NE(pixel_at(pixels, 76, centre, top + c.heights[i] - 1), BODY);
      EXPECT_EQ(pixel_at(pixels, 76, centre, top - 1), BODY);
      EXPECT_EQ(pixel_at(pixels, 76, centre, top + c.heights[i]), BODY);
    }
    // The body is a capsule: its corners stay transparent.
    EXPECT_EQ(pixel_at(pixels, 76, 0, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(pixel_at(pixels, 76, 75, 23), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(pixel_at(pixels, 76, 5, 12), BODY);
  }
}

TEST(PillFrame, ANoticeReplacesBadgeDetailAndBars) {
  PixelDrawingLayer layer;
  const PillLook look{.shows = PillShows::Both, .badge = pack_badge("EN"), .level = 1, .detail = "x",
                      .message = "No speech"};
  auto canvas = layer.create_canvas(76, 24);
  const PillFrame frame = lay_out_pill(look, *canvas, layer);
  ASSERT_TRUE(frame.notice.has_value());
  EXPECT_EQ(frame.notice->text, "No speech");
  EXPECT_EQ(frame.notice->colour, PILL_ACCENT);
  // 9 characters at 11 px measure 49.5 x 11, centred.
  EXPECT_FLOAT_EQ(frame.notice->x, 13.25f);
  EXPECT_FLOAT_EQ(frame.notice->y, 6.5f);
  EXPECT_FALSE(frame.badge || frame.detail);
  EXPECT_TRUE(frame.bars.empty());

  draw_pill(*canvas, frame);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel_at(canvas->pixels(), 76, 24 + i * 9, 12), BODY) << "bar " << i + 1;

  // A notice wider than the pill starts at its left edge.
  const PillFrame wide = lay_out_pill({.message = std::string(40, 'w')}, *canvas, layer);
  EXPECT_FLOAT_EQ(wide.notice->x, 0.0f);
}

TEST(PillFrame, AnExternalEndpointTurnsTheAccentAmber) {
  PixelDrawingLayer layer;
  const PillLook look{.shows = PillShows::Both, .external = true, .badge = pack_badge("EN"), .level = 0.5f,
                      .detail = "x"};
  auto canvas = layer.create_canvas(114, 36);
  const PillFrame frame = lay_out_pill(look, *canvas, layer);
  EXPECT_EQ(frame.accent, PILL_ACCENT_EXTERNAL);
  EXPECT_EQ(frame.badge->colour, PILL_ACCENT_EXTERNAL);
  EXPECT_EQ(frame.detail->colour, PILL_FAINT_ACCENT_EXTERNAL);
  draw_pill(*canvas, frame);
  for (const Capsule& bar : frame.bars) {
    EXPECT_EQ(pixel_at(canvas->pixels(), 114, bar.x + bar.width / 2, 18), AMBER) << "bar at " << bar.x;
  }

  const PillFrame indigo =
      lay_out_pill({.shows = PillShows::Both, .badge = pack_badge("EN"), .detail = "x"}, *canvas, layer);
  EXPECT_EQ(indigo.badge->colour, PILL_ACCENT);
  EXPECT_EQ(indigo.detail->colour, PILL_FAINT_ACCENT);
}

TEST(PillFrame, ModesChooseWhatIsLaidOut) {
  PixelDrawingLayer layer;
  // At 76 x 24 labels use 11 px (badge "EN" 11 wide) and the detail 8 px ("x" 4 wide).
  const struct {
    const char* name;
    PillLook look;
    std::optional<float> badge_x;
    std::optional<float> detail_x;
    std::int32_t first_bar_x;  // -1: no bars
  } cases[] = {
      {"wave draws no labels", {.shows = PillShows::Wave, .badge = pack_badge("EN"), .detail = "x"}, {}, {}, 22},
      {"both: badge at its inset, bars between it and the detail",
       {.shows = PillShows::Both, .badge = pack_badge("EN"), .detail = "x"}, 7.2f, 65.28f, 26},
      {"both without labels centres the bars", {.shows = PillShows::Both}, {}, {}, 22},
      {"language: badge centred in the whole pill", {.shows = PillShows::Language, .badge = pack_badge("EN")},
       32.5f, {}, -1},
      {"language: badge centred left of the detail",
       {.shows = PillShows::Language, .badge = pack_badge("EN"), .detail = "x"}, 27.0f, 65.28f, -1},
      {"language with neither is an empty capsule", {.shows = PillShows::Language}, {}, {}, -1},
      {"hidden draws only the body", {.shows = PillShows::Hidden, .badge = pack_badge("EN"), .detail = "x"}, {}, {},
       -1},
  };
  for (const auto& c : cases) {
    auto canvas = layer.create_canvas(76, 24);
    const PillFrame frame = lay_out_pill(c.look, *canvas, layer);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame.body, (Capsule{.x = 0, .y = 0, .width = 76, .height = 24}));
    ASSERT_EQ(frame.badge.has_value(), c.badge_x.has_value());
    if (c.badge_x) {
      EXPECT_FLOAT_EQ(frame.badge->x, *c.badge_x);
      EXPECT_FLOAT_EQ(frame.badge->y, 6.5f);
      EXPECT_EQ(frame.badge->text, "EN");
    }
    ASSERT_EQ(frame.detail.has_value(), c.detail_x.has_value());
    if (c.detail_x) {
      EXPECT_FLOAT_EQ(frame.detail->x, *c.detail_x);
      EXPECT_FLOAT_EQ(frame.detail->y, 8.0f);
    }
    if (c.first_bar_x < 0) {
      EXPECT_TRUE(frame.bars.empty());
    } else {
      ASSERT_EQ(frame.bars.size(), 4u);
      EXPECT_EQ(frame.bars[0].x, c.first_bar_x);
    }
  }
}

TEST(PillFrame, ShortPillsShowBarsInPlaceOfLabels) {
  PixelDrawingLayer layer;
  // trunc(0.46 x 19) is 8, below the smallest label font; from a height of 20 labels fit.
  EXPECT_FALSE(labels_fit(19));
  EXPECT_TRUE(labels_fit(20));
  auto canvas = layer.create_canvas(57, 18);
  const PillFrame frame =
      lay_out_pill({.shows = PillShows::Language, .badge = pack_badge("EN"), .detail = "x"}, *canvas, layer);
  EXPECT_FALSE(frame.badge || frame.detail);
  EXPECT_EQ(frame.bars.size(), 4u);
}

}  // namespace
}  // namespace sprelo
