// The runtime's hidden window on a real (Wine) desktop: it exists under its
// class and title, is a popup of zero size that is never shown, hands the
// runtime its posted messages and timer ticks, dispatches everything else of
// the thread, runs its handler when the session ends, and ends its loop when
// asked.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

#include "core/store/runtime_services.h"
#include "winshell/event_loop.h"

namespace sprelo {
namespace {

using std::chrono::milliseconds;

// The window of this thread with the runtime's class and title. Only this
// thread's windows are looked at: asking other processes' windows for their
// titles would wait on them.
HWND runtime_window_of_this_thread() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found_at) -> BOOL {
        wchar_t class_name[64] = {};
        wchar_t title[64] = {};
        GetClassNameW(window, class_name, 64);
        GetWindowTextW(window, title, 64);
        if (std::wstring_view(class_name) == L"sprelo_runtime_window" && std::wstring_view(title) == L"Sprelo Runtime") {
          *reinterpret_cast<HWND*>(found_at) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST(RuntimeWindowLoop, TheHiddenWindowTakesPostedMessagesAndTimerTicks) {
  const std::unique_ptr<EventLoop> loop = open_runtime_window_loop(nullptr);
  ASSERT_NE(loop, nullptr);
  HWND window = runtime_window_of_this_thread();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_POPUP, WS_POPUP);
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(window, &rect));
  EXPECT_EQ(rect.right - rect.left, 0);
  EXPECT_EQ(rect.bottom - rect.top, 0);

  // From another thread, as the hook thread and the commands post.
  std::thread([&] {
    EXPECT_TRUE(loop->post(MSG_SETTINGS_CHANGED));
    EXPECT_TRUE(loop->post_message(MSG_HOTKEY_EDGE_REPORT, 0x96, 41));
  }).join();
  EXPECT_EQ(loop->wait(), (LoopMessage{.kind = LoopMessage::Kind::Posted, .message = MSG_SETTINGS_CHANGED}));
  EXPECT_EQ(loop->wait(), (LoopMessage{.kind = LoopMessage::Kind::Posted,
                                       .message = MSG_HOTKEY_EDGE_REPORT,
                                       .wparam = 0x96,
                                       .lparam = 41}));

  // Each timer of its own arrives as a tick; another id and other messages
  // of the window are dispatched to the window procedure instead.
  SetTimer(window, 7, 10, nullptr);
  PostMessageW(window, WM_APP + 23, 0, 0);
  for (const std::uint32_t id : {TIMER_LEVEL, TIMER_NOTICE, TIMER_RETRY_EXPIRY, TIMER_HISTORY_RETRY}) {
    SCOPED_TRACE(id);
    loop->set_timer(id, milliseconds(50));
    EXPECT_EQ(loop->wait(), (LoopMessage{.kind = LoopMessage::Kind::Timer, .timer = id}));
    loop->kill_timer(id);
  }
  KillTimer(window, 7);

  // The end: the window closes and the loop gives nothing more.
  loop->quit();
  EXPECT_EQ(loop->wait(), std::nullopt);
  EXPECT_FALSE(IsWindow(window));
}

// Signing out: the system asks, then tells the window that the session ends,
// after which it may end the process as soon as every window has answered.
// The window runs its handler on its own thread before it answers; a session
// end that was called off runs nothing.
TEST(RuntimeWindowLoop, TheSessionsEndRunsTheHandlerBeforeItIsAnswered) {
  std::atomic<int> runs{0};
  std::atomic<DWORD> ran_on{0};
  const std::unique_ptr<EventLoop> loop = open_runtime_window_loop([&] {
    ran_on = GetCurrentThreadId();
    ++runs;
  });
  ASSERT_NE(loop, nullptr);
  HWND window = runtime_window_of_this_thread();
  ASSERT_NE(window, nullptr);

  std::thread system([&] {
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_EQ(runs, 0) << "called off";
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(loop->post(MSG_SETTINGS_CHANGED));
  });
  // The sent messages reach the window while its thread waits for the next message.
  EXPECT_EQ(loop->wait(), (LoopMessage{.kind = LoopMessage::Kind::Posted, .message = MSG_SETTINGS_CHANGED}));
  system.join();
  EXPECT_EQ(ran_on, GetCurrentThreadId());

  loop->quit();
  EXPECT_EQ(loop->wait(), std::nullopt);
}

TEST(RuntimeWindowLoop, AMessagePostedToNoWindowIsRefusedAfterTheEnd) {
  const std::unique_ptr<EventLoop> loop = open_runtime_window_loop(nullptr);
  ASSERT_NE(loop, nullptr);
  loop->quit();
  EXPECT_EQ(loop->wait(), std::nullopt);
  EXPECT_FALSE(loop->post(MSG_RUN_VOICE_NOTE));
}

}  // namespace
}  // namespace sprelo
