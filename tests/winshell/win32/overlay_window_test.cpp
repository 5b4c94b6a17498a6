// The pill's window on a real (virtual) desktop: it shows over Notepad
// without taking the focus, lies where its geometry says, and passes on the
// colour-theme notice. Needs the display that the Wine test runner provides.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "winshell/overlay_pill.h"
#include "winshell/pill_geometry.h"

namespace sprelo {
namespace {

using namespace std::chrono_literals;

// Handles the thread's messages until the condition holds or the time is up.
bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds budget = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Notepad with its edit control, ended when dropped.
class Notepad {
 public:
  Notepad() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    wchar_t command[] = L"notepad.exe";
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) return;
    WaitForInputIdle(process_.hProcess, 10000);
    pump_until([&] {
      frame_ = find_frame(process_.dwProcessId);
      return frame_ != nullptr;
    });
    if (frame_ != nullptr) edit_ = FindWindowExW(frame_, nullptr, L"Edit", nullptr);
  }
  ~Notepad() {
    if (process_.hProcess == nullptr) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  Notepad(const Notepad&) = delete;
  Notepad& operator=(const Notepad&) = delete;

  HWND frame() const { return frame_; }
  HWND edit() const { return edit_; }

  // The window that has the keyboard focus in Notepad's thread.
  HWND focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(frame_, nullptr), &info)) return nullptr;
    return info.hwndFocus;
  }

  std::wstring text() const {
    wchar_t buffer[256] = {};
    SendMessageW(edit_, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }

 private:
  static HWND find_frame(DWORD process_id) {
    struct Search {
      DWORD process_id;
      HWND found;
    } search{process_id, nullptr};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
          auto* s = reinterpret_cast<Search*>(context);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner != s->process_id || !IsWindowVisible(window)) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  PROCESS_INFORMATION process_{};
  HWND frame_ = nullptr;
  HWND edit_ = nullptr;
};

// Starts a program of the Linux side (Wine runs it natively) without waiting for it.
bool run_linux(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// The screen's pixels as 0x00RRGGBB values, rows top-down.
struct Screenshot {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF;
  }
};

Screenshot take_screenshot() {
  Screenshot shot{.width = GetSystemMetrics(SM_CXSCREEN), .height = GetSystemMetrics(SM_CYSCREEN), .pixels = {}};
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = shot.width;
  info.bmiHeader.biHeight = -shot.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, section);
  BitBlt(memory, 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
  std::memcpy(shot.pixels.data(), bits, shot.pixels.size() * 4);
  SelectObject(memory, previous);
  DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shot;
}

// The primary screen as the pill reads it.
ScreenMetrics primary_screen() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return {.width = GetSystemMetrics(SM_CXSCREEN), .height = GetSystemMetrics(SM_CYSCREEN),
          .work_area_bottom = work.bottom};
}

PixelRect window_rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {.x = r.left, .y = r.top, .width = r.right - r.left, .height = r.bottom - r.top};
}

HWND pill_window() { return FindWindowW(L"sprelo_overlay", L"Sprelo"); }

TEST(OverlayWindow, IsALayeredTopmostToolWindowThatIsNeverActivated) {
  OverlayPill pill(system_drawing_layer());
  ASSERT_TRUE(pill.create_overlay_window(open_overlay_surface()).has_value());
  const HWND window = pill_window();
  ASSERT_NE(window, nullptr);
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  const auto bits = std::initializer_list<DWORD>{WS_EX_NOACTIVATE, WS_EX_LAYERED, WS_EX_TOOLWINDOW, WS_EX_TOPMOST};
  for (const DWORD bit : bits) {
    EXPECT_EQ(ex_style & bit, bit) << std::hex << bit;
  }
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & WS_POPUP, static_cast<DWORD>(WS_POPUP));
  EXPECT_FALSE(IsWindowVisible(window));
}

TEST(OverlayWindow, ShowsOverNotepadWhichKeepsTheFocusAndTheKeys) {
  Notepad notepad;
  ASSERT_NE(notepad.frame(), nullptr);
  ASSERT_NE(notepad.edit(), nullptr);
  SetForegroundWindow(notepad.frame());
  ASSERT_TRUE(
      pump_until([&] { return GetForegroundWindow() == notepad.frame() && notepad.focus() == notepad.edit(); }));

  OverlayPill pill(system_drawing_layer());
  ASSERT_TRUE(pill.create_overlay_window(open_overlay_surface()).has_value());
  pill.set_overlay_options(PillShows::Both, 100);
  pill.set_overlay_badge("en");
  pill.show_overlay_pill();
  for (const float level : {0.2f, 0.6f, 1.0f}) pill.set_overlay_level(level);
  pump_until([] { return false; }, 300ms);

  EXPECT_TRUE(IsWindowVisible(pill_window()));
  EXPECT_EQ(GetForegroundWindow(), notepad.frame());
  EXPECT_EQ(notepad.focus(), notepad.edit());

  // Real key presses on the display still reach Notepad's edit control.
  ASSERT_TRUE(run_linux(L"Z:\\usr\\bin\\xdotool type --delay 20 dictation"));
  EXPECT_TRUE(pump_until([&] { return notepad.text() == L"dictation"; })) << "Notepad holds " << notepad.text().size()
                                                                          << " characters";
  pill.show_overlay_message("No speech");
  pump_until([] { return false; }, 200ms);
  EXPECT_EQ(GetForegroundWindow(), notepad.frame());
  EXPECT_EQ(notepad.focus(), notepad.edit());
}

TEST(OverlayWindow, ScreenshotShowsTheCapsuleAtItsRectangle) {
  OverlayPill pill(system_drawing_layer());
  ASSERT_TRUE(pill.create_overlay_window(open_overlay_surface()).has_value());
  pill.set_overlay_options(PillShows::Wave, 100);
  const Screenshot before = take_screenshot();
  pill.show_overlay_pill();
  pump_until([] { return false; }, 300ms);

  const std::uint32_t dpi = GetDpiForWindow(pill_window());
  const PixelRect expected = listening_rect(primary_screen(), dpi == 0 ? 96 : dpi, 100, 0);
  EXPECT_EQ(window_rect(pill_window()), expected);

  const Screenshot after = take_screenshot();
  const PixelRect& r = expected;
  const std::int32_t middle = r.y + r.height / 2;
  // The body's left part, and the second bar's centre, which stands out from the body.
  const std::uint32_t body = after.at(r.x + r.height / 4 + 2, middle);
  EXPECT_NE(body, before.at(r.x + r.height / 4 + 2, middle));
  const PillFrame layout = [&] {
    auto canvas = system_drawing_layer().create_canvas(r.width, r.height);
    return lay_out_pill({.shows = PillShows::Wave}, *canvas, system_drawing_layer());
  }();
  const Capsule& bar = layout.bars[1];
  EXPECT_NE(after.at(r.x + bar.x + bar.width / 2, r.y + bar.y + bar.height / 2), body);
  // Beside the rectangle and in its transparent corners nothing changed.
  for (const auto& [x, y] : {std::pair{r.x - 1, middle}, std::pair{r.x + r.width, middle},
                             std::pair{r.x + r.width / 2, r.y - 1}, std::pair{r.x + r.width / 2, r.y + r.height},
                             std::pair{r.x, r.y}, std::pair{r.x + r.width - 1, r.y + r.height - 1}}) {
    EXPECT_EQ(after.at(x, y), before.at(x, y)) << x << ", " << y;
  }

  pill.hide_overlay();
  pump_until([] { return false; }, 300ms);
  EXPECT_EQ(take_screenshot().at(r.x + r.height / 4 + 2, middle), before.at(r.x + r.height / 4 + 2, middle));
}

TEST(OverlayWindow, TheColourThemeNoticeReachesTheCallback) {
  OverlayPill pill(system_drawing_layer());
  ASSERT_TRUE(pill.create_overlay_window(open_overlay_surface()).has_value());
  int calls = 0;
  pill.set_theme_change_callback([&] { ++calls; });
  SendMessageW(pill_window(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  SendMessageW(pill_window(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"immersivecolorset"));
  SendMessageW(pill_window(), WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace sprelo
