// The notification-area icon on a real (Wine) desktop: added and removed,
// its menu opened by a right click that xdotool makes at the X server and an
// entry chosen with the pointer, and the icon added again after the taskbar
// announced itself. Wine's taskbar shows the icons in a small window of its
// own ("Shell_TrayWnd", one "__wine_tray_icon" child per icon).

#include "winshell/win32/tray_host.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <format>
#include <string>
#include <thread>
#include <vector>

#include "winshell/tray_icon.h"
#include "tests/support/message_pump.h"

namespace sprelo {
namespace {

using namespace std::chrono_literals;

constexpr UINT ICON_ID = 7;

// Runs xdotool with the arguments at the X server and waits for it to end.
bool xdotool(const std::wstring& arguments) {
  std::wstring command = L"/usr/bin/xdotool " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

std::wstring click_at(const RECT& area, int button) {
  return std::format(L"mousemove {} {} sleep 0.2 click {}", (area.left + area.right) / 2,
                     (area.top + area.bottom) / 2, button);
}

using testing::pump_until;

// Whether the taskbar holds the host's icon: only then does it take a change.
bool taskbar_holds(const TrayHost& host) {
  NOTIFYICONDATAW probe{};
  probe.cbSize = sizeof(probe);
  probe.hWnd = host.window();
  probe.uID = host.icon_id();
  return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

std::unique_ptr<TrayHost> host_with_image() {
  auto host = TrayHost::create(ICON_ID);
  if (!host) {
    ADD_FAILURE() << host.error();
    return nullptr;
  }
  const std::uint32_t n = tray_icon_size();
  EXPECT_TRUE((*host)->set_icon(*render_tray_icon(system_drawing_layer(), n, tray_glyph_colour(true)), n));
  return std::move(*host);
}

TEST(TrayHost, IsAddedAndRemovedAgain) {
  HWND window = nullptr;
  {
    auto host = host_with_image();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->added());
    EXPECT_TRUE(taskbar_holds(*host));
    window = host->window();
  }
  NOTIFYICONDATAW probe{};
  probe.cbSize = sizeof(probe);
  probe.hWnd = window;
  probe.uID = ICON_ID;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &probe)) << "the icon is gone";
}

TEST(TrayHost, ARightClickOpensTheMenuAndTheChosenEntryRuns) {
  auto host = host_with_image();
  ASSERT_NE(host, nullptr);
  const std::vector<TrayMenuEntry> entries = {
      {.kind = TrayMenuEntry::Kind::Information, .id = "routing", .text = "Sending & more", .checked = false},
      {},
      {.kind = TrayMenuEntry::Kind::Check, .id = "mode:hold", .text = "Hold to talk", .checked = true},
      {.kind = TrayMenuEntry::Kind::Action, .id = "open", .text = "Open Sprelo", .checked = false},
  };
  ASSERT_EQ(host->set_menu(entries), std::nullopt);
  host->set_tooltip("Sprelo. Dictates in English");
  std::vector<std::string> chosen;
  std::vector<TrayIconEvent> pointer;
  host->set_handlers([&](std::string_view id) { chosen.emplace_back(id); },
                     [&](const TrayIconEvent& event) { pointer.push_back(event); });

  HWND icon = nullptr;
  ASSERT_TRUE(pump_until([&] {
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    icon = tray == nullptr ? nullptr : FindWindowExW(tray, nullptr, L"__wine_tray_icon", nullptr);
    return icon != nullptr && IsWindowVisible(icon);
  })) << "Wine's taskbar shows no icon";
  RECT icon_area{};
  GetWindowRect(icon, &icon_area);

  // The menu runs its own loop on this thread; the pointer picks the entry from another.
  std::atomic<bool> menu_seen = false;
  std::atomic<bool> entry_state_read = false;
  UINT hold_state = 0;
  UINT routing_state = 0;
  std::thread chooser([&] {
    const auto until = std::chrono::steady_clock::now() + 20s;
    HWND popup = nullptr;
    while (std::chrono::steady_clock::now() < until) {
      popup = FindWindowW(L"#32768", nullptr);
      if (popup != nullptr && IsWindowVisible(popup)) break;
      std::this_thread::sleep_for(50ms);
    }
    if (popup == nullptr) return;
    menu_seen = true;
    auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    hold_state = GetMenuState(menu, 2, MF_BYPOSITION);
    routing_state = GetMenuState(menu, 0, MF_BYPOSITION);
    entry_state_read = true;
    RECT open_area{};
    if (GetMenuItemRect(nullptr, menu, 3, &open_area)) xdotool(click_at(open_area, 1));
  });
  ASSERT_TRUE(xdotool(click_at(icon_area, 3)));
  const bool ran = pump_until([&] { return !chosen.empty(); });
  chooser.join();

  EXPECT_TRUE(menu_seen) << "no popup menu appeared";
  ASSERT_TRUE(ran) << "no entry was chosen";
  EXPECT_EQ(chosen, std::vector<std::string>{"open"});
  ASSERT_TRUE(entry_state_read);
  EXPECT_TRUE(hold_state & MF_CHECKED);
  EXPECT_TRUE(routing_state & MF_GRAYED);
  const TrayIconEvent right_release{.button = TrayIconEvent::Button::Right, .action = TrayIconEvent::Action::Release};
  EXPECT_NE(std::find(pointer.begin(), pointer.end(), right_release), pointer.end());
}

TEST(TrayHost, IsAddedAgainWhenTheTaskbarAnnouncesItself) {
  auto host = host_with_image();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(taskbar_holds(*host));

  // What a restarted Explorer does: it knows no icons and then tells every program.
  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof(gone);
  gone.hWnd = host->window();
  gone.uID = ICON_ID;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
  ASSERT_FALSE(taskbar_holds(*host));
  ASSERT_TRUE(PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0));

  EXPECT_TRUE(pump_until([&] { return taskbar_holds(*host); }));
  EXPECT_TRUE(host->added());
}

TEST(TrayHost, TooltipsAreCutWithoutSplittingACharacter) {
  EXPECT_EQ(tray_tip_units("Sprelo. Dictates in English"), L"Sprelo. Dictates in English");
  EXPECT_EQ(tray_tip_units(std::string(200, 'a')).size(), TRAY_TIP_UNITS);
  // 126 units, then a character outside the basic plane (two units) that does not fit whole.
  const std::wstring cut = tray_tip_units(std::string(126, 'a') + "\xF0\x9F\x8E\xA4" + "b");
  EXPECT_EQ(cut, std::wstring(126, L'a'));
}

}  // namespace
}  // namespace sprelo
