#include "winshell/overlay_pill.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/pixels.h"
#include "winshell/standin/pixel_canvas.h"
#include "winshell/standin/standin_surface.h"

namespace sprelo {
namespace {

// A 1080p screen with a 40-pixel taskbar at the bottom.
constexpr ScreenMetrics FULL_HD{.width = 1920, .height = 1080, .work_area_bottom = 1040};

const std::vector<std::uint8_t> BODY = {0x1F, 0x18, 0x17, 0xFF};
const std::vector<std::uint8_t> INDIGO = {0xE0, 0x61, 0x64, 0xFF};

// A pill on a stand-in window; the window stays reachable for the checks.
struct Rig {
  explicit Rig(ScreenMetrics screen = FULL_HD, std::uint32_t dpi = 96) {
    auto surface = std::make_unique<StandinSurface>(screen, dpi);
    window = surface.get();
    EXPECT_TRUE(pill.create_overlay_window(std::move(surface)).has_value());
  }
  PixelDrawingLayer layer;
  OverlayPill pill{layer};
  StandinSurface* window = nullptr;
};

struct Placed {
  float x, y;
};

TEST(OverlayPill, GeometryFollowsScaleDpiAndWorkArea) {
  const std::string shift_es = "\xE2\x87\xA7" "ES";
  const struct {
    const char* name;
    ScreenMetrics screen;
    std::uint32_t dpi;
    std::int32_t scale;
    PillShows shows;
    std::string_view badge;
    std::string detail;
    PixelRect rect;
    std::optional<Placed> badge_at;
    std::optional<Placed> detail_at;
    std::vector<Capsule> bars;
  } cases[] = {
      {"100 % at 96 DPI", FULL_HD, 96, 100, PillShows::Both, "en", "", {922, 1010, 76, 24}, Placed{7.2f, 6.5f}, {},
       {{31, 10, 4, 4}, {40, 8, 4, 7}, {49, 9, 4, 5}, {58, 10, 4, 4}}},
      {"the detail widens the pill", FULL_HD, 144, 100, PillShows::Both, "en", shift_es, {886, 995, 148, 36},
       Placed{10.8f, 10}, Placed{119.92f, 12}, {{50, 15, 6, 6}, {63, 13, 6, 10}, {76, 14, 6, 8}, {89, 14, 6, 7}}},
      {"200 % is used as 150 %", FULL_HD, 192, 200, PillShows::Language, "fr", "", {846, 956, 228, 72},
       Placed{97.5f, 19.5f}, {}, {}},
      {"30 % is used as 50 %, too short for labels", FULL_HD, 96, 30, PillShows::Both, "en", shift_es,
       {941, 1022, 38, 12}, {}, {}, {{12, 5, 2, 2}, {16, 4, 2, 3}, {20, 5, 2, 2}, {24, 5, 2, 2}}},
      {"taskbar on top", {1920, 1080, 1080}, 96, 100, PillShows::Wave, "en", shift_es, {922, 1050, 76, 24}, {}, {},
       {{22, 10, 4, 4}, {31, 8, 4, 7}, {40, 9, 4, 5}, {49, 10, 4, 4}}},
      {"no work area stands on the screen's bottom", {1280, 1024, std::nullopt}, 120, 125, PillShows::Wave, "", "",
       {581, 980, 117, 37}, {}, {}, {{36, 15, 6, 6}, {49, 13, 6, 11}, {62, 14, 6, 8}, {75, 15, 6, 7}}},
      {"odd screen width", {1366, 768, 728}, 144, 50, PillShows::Wave, "", "", {654, 701, 57, 18}, {}, {},
       {{18, 7, 3, 3}, {24, 6, 3, 5}, {30, 7, 3, 4}, {36, 7, 3, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.screen, c.dpi);
    rig.pill.set_overlay_options(c.shows, c.scale);
    rig.pill.set_overlay_badge(c.badge);
    rig.pill.set_overlay_detail(c.detail);
    rig.pill.show_overlay_pill();
    EXPECT_EQ(rig.window->rect(), c.rect);
    EXPECT_EQ(rig.window->frame_size(), (PixelSize{c.rect.width, c.rect.height}));

    auto canvas = rig.layer.create_canvas(c.rect.width, c.rect.height);
    const PillFrame frame = lay_out_pill(
        {.shows = c.shows, .badge = pack_badge(c.badge), .level = 0, .detail = c.detail}, *canvas, rig.layer);
    ASSERT_EQ(frame.badge.has_value(), c.badge_at.has_value());
    if (c.badge_at) {
      EXPECT_FLOAT_EQ(frame.badge->x, c.badge_at->x);
      EXPECT_FLOAT_EQ(frame.badge->y, c.badge_at->y);
    }
    ASSERT_EQ(frame.detail.has_value(), c.detail_at.has_value());
    if (c.detail_at) {
      EXPECT_FLOAT_EQ(frame.detail->x, c.detail_at->x);
      EXPECT_FLOAT_EQ(frame.detail->y, c.detail_at->y);
    }
    EXPECT_EQ(frame.bars, c.bars);
  }
}

TEST(OverlayPill, TheNewWindowTakesItsDpiOnce) {
  const struct {
    std::uint32_t dpi;
    PixelRect rect;
  } cases[] = {
      {0, {922, 1010, 76, 24}},  // Windows did not tell: 96
      {96, {922, 1010, 76, 24}},
      {144, {903, 995, 114, 36}},
      {192, {884, 980, 152, 48}},
  };
  for (const auto& c : cases) {
    Rig rig(FULL_HD, c.dpi);
    EXPECT_EQ(rig.window->rect(), c.rect) << c.dpi;
    EXPECT_FALSE(rig.window->visible());
    EXPECT_FALSE(rig.window->topmost()) << "resized without changing the z-order";
  }
  // The DPI of 0 counts as 96 for every later show too.
  Rig rig(FULL_HD, 0);
  rig.pill.set_overlay_options(PillShows::Wave, 100);
  rig.pill.show_overlay_pill();
  EXPECT_EQ(rig.window->rect(), (PixelRect{922, 1010, 76, 24}));
}

TEST(OverlayPill, AMissingWindowIsFatal) {
  PixelDrawingLayer layer;
  OverlayPill pill(layer);
  EXPECT_EQ(pill.create_overlay_window(nullptr), std::unexpected(std::string("overlay window creation failed")));
}

TEST(OverlayPill, ShowPlacesDrawsAndShowsOnTopWithoutTheFocus) {
  Rig rig;
  rig.pill.show_overlay_pill();
  EXPECT_TRUE(rig.window->visible());
  EXPECT_TRUE(rig.window->topmost());
  EXPECT_EQ(rig.window->presents(), 1);
  EXPECT_EQ(rig.window->opacity(), 235);
  // The default options: both at 125 %.
  EXPECT_EQ(rig.window->rect(), (PixelRect{912, 1004, 95, 30}));
}

TEST(OverlayPill, LevelRedrawsOnlyWhenItMovedByAHundredth) {
  Rig rig;
  rig.pill.show_overlay_pill();
  const struct {
    float level;
    int presents;
  } steps[] = {
      {0.5f, 2},  {0.505f, 2}, {0.51f, 2},  // 0.51 - 0.5 falls just short of 0.01 in single precision
      {0.52f, 3}, {1.7f, 4},   {1.0f, 4},   // 1.7 was drawn as 1
      {-0.2f, 5}, {0.0f, 5},                // -0.2 was drawn as 0
  };
  for (const auto& step : steps) {
    rig.pill.set_overlay_level(step.level);
    EXPECT_EQ(rig.window->presents(), step.presents) << step.level;
  }
  // Showing again starts from level 0.
  rig.pill.set_overlay_level(0.5f);
  rig.pill.show_overlay_pill();
  const int presents = rig.window->presents();
  rig.pill.set_overlay_level(0.005f);
  EXPECT_EQ(rig.window->presents(), presents);
}

TEST(OverlayPill, NoticesAreTheFullHeightAndAsWideAsTheirText) {
  // Stand-in text at 11 px: 5.5 px per character; margins of 18 px.
  const struct {
    const char* name;
    ScreenMetrics screen;
    std::string text;
    PixelRect rect;
  } cases[] = {
      {"a long notice", FULL_HD, "Microphone did not start", {876, 1010, 168, 24}},
      {"never narrower than the 100 % pill", FULL_HD, "Hi", {922, 1010, 76, 24}},
      {"wider than the screen, centred on it", {200, 300, 260}, std::string(40, 'w'), {-28, 230, 256, 24}},
  };
  for (const auto& c : cases) {
    Rig rig(c.screen);
    rig.pill.set_overlay_options(PillShows::Both, 150);
    rig.pill.show_overlay_message(c.text);
    EXPECT_EQ(rig.window->rect(), c.rect) << c.name;
    EXPECT_TRUE(rig.window->visible()) << c.name;
  }
}

TEST(OverlayPill, HiddenModeShowsNoPillButStillShowsNotices) {
  Rig rig;
  rig.pill.set_overlay_options(PillShows::Hidden, 150);
  rig.pill.show_overlay_pill();
  EXPECT_FALSE(rig.window->visible());
  EXPECT_EQ(rig.window->presents(), 0);

  rig.pill.show_overlay_message("No speech");
  EXPECT_TRUE(rig.window->visible());
  EXPECT_EQ(rig.window->rect().height, 24);
  rig.pill.hide_overlay();
  EXPECT_FALSE(rig.window->visible());
}

TEST(OverlayPill, HidingAfterANoticeRestoresTheListeningSize) {
  Rig rig;
  rig.pill.set_overlay_options(PillShows::Wave, 100);
  rig.pill.show_overlay_pill();
  const PixelRect listening = rig.window->rect();
  const int presents = rig.window->presents();

  // Without a notice, hiding changes nothing else.
  rig.pill.hide_overlay();
  EXPECT_FALSE(rig.window->visible());
  EXPECT_EQ(rig.window->rect(), listening);
  EXPECT_EQ(rig.window->presents(), presents);

  rig.pill.show_overlay_message("Microphone did not start");
  EXPECT_NE(rig.window->rect(), listening);
  rig.pill.hide_overlay();
  EXPECT_FALSE(rig.window->visible());
  EXPECT_EQ(rig.window->rect(), listening);
  // A level redraw now draws the listening pill, though nothing is shown.
  rig.pill.set_overlay_level(0.5f);
  EXPECT_EQ(rig.window->frame_size(), (PixelSize{76, 24}));
  EXPECT_FALSE(rig.window->visible());
  EXPECT_EQ(pixel_at(rig.window->frame(), 76, 24, 12), INDIGO);
}

TEST(OverlayPill, OptionsApplyFromTheNextShow) {
  Rig rig;
  rig.pill.set_overlay_options(PillShows::Language, 100);
  rig.pill.set_overlay_badge("en");
  rig.pill.show_overlay_pill();
  EXPECT_EQ(pixel_at(rig.window->frame(), 76, 24, 12), BODY);  // no bars in language mode

  // The pill on screen keeps its size but draws the new mode at the next level.
  rig.pill.set_overlay_options(PillShows::Wave, 150);
  rig.pill.set_overlay_level(0.5f);
  EXPECT_EQ(rig.window->frame_size(), (PixelSize{76, 24}));
  EXPECT_EQ(pixel_at(rig.window->frame(), 76, 24, 12), INDIGO);

  rig.pill.show_overlay_pill();
  EXPECT_EQ(rig.window->frame_size(), (PixelSize{114, 36}));
}

TEST(OverlayPill, OnlyTheColourThemeNoticeCallsTheCallback) {
  const std::u16string long_text(100, u'I');
  EXPECT_TRUE(names_colour_theme_change(u"ImmersiveColorSet"));
  for (const char16_t* text : {u"immersivecolorset", u"ImmersiveColorSetX", u"Policy", u"", long_text.c_str()}) {
    EXPECT_FALSE(names_colour_theme_change(text));
  }
  EXPECT_FALSE(names_colour_theme_change(nullptr));

  Rig rig;
  rig.window->report_setting_change(u"ImmersiveColorSet");  // no callback yet: nothing happens
  int calls = 0;
  rig.pill.set_theme_change_callback([&] { ++calls; });
  rig.window->report_setting_change(u"ImmersiveColorSet");
  rig.window->report_setting_change(u"immersivecolorset");
  rig.window->report_setting_change(nullptr);
  EXPECT_EQ(calls, 1);

  // A callback may replace itself while it runs.
  int replaced = 0;
  rig.pill.set_theme_change_callback([&] { rig.pill.set_theme_change_callback([&] { ++replaced; }); });
  rig.window->report_setting_change(u"ImmersiveColorSet");
  rig.window->report_setting_change(u"ImmersiveColorSet");
  EXPECT_EQ(replaced, 1);
}

}  // namespace
}  // namespace sprelo
