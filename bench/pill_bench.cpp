// One frame of the pill while recording, drawn and put on its window: the
// listening pill with badge, detail and bars at a new level, at 100 % and at
// a 200 % display (192 DPI). The pill redraws about 30 times a second while
// the hotkey is held, so a frame must stay well under 2 ms. Beside it the
// tray image at 32 pixels, drawn eight times larger and reduced.

#include <benchmark/benchmark.h>

#include "bench/support/main.h"
#include "winshell/pill_frame.h"
#include "winshell/pill_geometry.h"
#include "winshell/surface.h"
#include "winshell/tray_icon.h"

namespace {

void BM_PillFrame(benchmark::State& state) {
  const auto dpi = static_cast<std::uint32_t>(state.range(0));
  auto window = sprelo::open_overlay_surface();
  if (!window) {
    state.SkipWithError("no pill window");
    return;
  }
  const sprelo::PixelRect rect = sprelo::listening_rect(window->primary_screen(), dpi, 100, 0);
  sprelo::PillLook look{.shows = sprelo::PillShows::Both,
                        .badge = sprelo::pack_badge("EN"),
                        .level = 0,
                        .detail = "\xE2\x87\xA7" "ES"};
  int tick = 0;
  for (auto _ : state) {
    // A new level at every frame, as the level timer gives it.
    look.level = static_cast<float>(tick++ % 10) / 10;
    auto canvas = sprelo::render_overlay(sprelo::system_drawing_layer(), look, rect.width, rect.height);
    window->present(*canvas, sprelo::PILL_OPACITY);
  }
}

void BM_TrayImage(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    auto image = sprelo::render_tray_icon(sprelo::system_drawing_layer(), n, sprelo::TRAY_GLYPH_ON_DARK_TASKBAR);
    benchmark::DoNotOptimize(image);
  }
}

BENCHMARK(BM_PillFrame)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrayImage)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return sprelo::bench::run_program(argc, argv,
                                    {.summary = {{"pill frame, 100 %", "BM_PillFrame/96", "< 2 ms"},
                                                 {"pill frame, 200 % display", "BM_PillFrame/192", "< 2 ms"},
                                                 {"tray image, 32 px", "BM_TrayImage/32", "-"}}});
}
