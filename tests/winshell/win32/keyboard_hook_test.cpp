// The keyboard hook on a real desktop (Wine under a virtual X display): keys
// pressed at the X server with xdotool, and input the program sends itself.

#include "winshell/win32/keyboard_hook.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <format>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/store/runtime_services.h"
#include "winshell/hook_thread.h"
#include "winshell/own_input.h"
#include "winshell/win32/hotkey_window_target.h"

namespace sprelo {
namespace {

constexpr std::uint32_t CTRL = VK_LCONTROL;
constexpr std::uint32_t WIN = VK_LWIN;
constexpr std::chrono::seconds DEADLINE{20};

// Runs xdotool with the arguments at the X server; Wine starts a Unix
// program given by its Unix path.
void xdotool(const std::wstring& arguments) {
  std::wstring command = L"/usr/bin/xdotool " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      << "xdotool could not be started: " << GetLastError();
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Key events sent with SendInput, marked as the program's own or not.
void send_keys(const std::vector<std::pair<std::uint32_t, bool>>& keys, bool own) {
  std::vector<INPUT> inputs;
  for (const auto& [vk, down] : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    input.ki.dwExtraInfo = own ? OWN_INPUT_MARKER : 0;
    inputs.push_back(input);
  }
  ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

// A visible window in front, so that Wine takes the X server's key events,
// and the runtime window's stand-in: the hotkey posts to it are collected
// while its thread pumps messages.
class FrontWindow {
 public:
  FrontWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"sprelo_hook_test";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, L"sprelo_hook_test", L"hook test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(window_);
    SetFocus(window_);
  }
  ~FrontWindow() { DestroyWindow(window_); }

  HWND handle() const { return window_; }

  // The xdotool command that puts the pointer in the middle of the window.
  std::wstring pointer_inside() const {
    RECT area{};
    GetWindowRect(window_, &area);
    return std::format(L"mousemove {} {}", (area.left + area.right) / 2, (area.top + area.bottom) / 2);
  }

  // Pumps messages until `done` holds or the deadline passes; gives `done`.
  template <typename Done>
  bool pump_until(Done done, std::chrono::milliseconds deadline = DEADLINE) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd == window_ && msg.message == MSG_HOTKEY_STATE) states.push_back(msg.wParam);
        if (msg.hwnd == window_ && msg.message == MSG_HOTKEY_EDGE_REPORT) report_flags.push_back(msg.wParam);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    return true;
  }

  std::vector<WPARAM> states;        // MSG_HOTKEY_STATE's wParam, in order
  std::vector<WPARAM> report_flags;  // MSG_HOTKEY_EDGE_REPORT's flag words, in order

 private:
  HWND window_ = nullptr;
};

// Every edge the hook thread hands on.
class EdgeLog final : public KeyEdgeSink {
 public:
  void on_key_edge(const KeyEdge& edge) override {
    std::lock_guard lock(mutex_);
    edges_.push_back(edge);
  }
  std::vector<KeyEdge> edges() {
    std::lock_guard lock(mutex_);
    return edges_;
  }

 private:
  std::mutex mutex_;
  std::vector<KeyEdge> edges_;
};

TEST(Win32KeyboardHook, AChordPressedAtTheDesktopPostsOneStartAndOneStop) {
  FrontWindow window;
  HotkeyState state;
  HotkeyWindowTarget target(window.handle());
  auto thread = spawn_hook_thread(system_keyboard_hook(), system_key_state(), target,
                                  {.vk = CTRL, .vk2 = WIN, .toggle = false}, state);
  ASSERT_EQ(thread->install_failure(), std::nullopt);
  EXPECT_TRUE(state.priority_raised);

  // With no window manager the X server gives the keys to the window under
  // the pointer.
  xdotool(window.pointer_inside() +
          L" sleep 0.2 keydown Control_L sleep 0.2 keydown Super_L sleep 0.2 keyup Super_L sleep 0.2 keyup Control_L");
  ASSERT_TRUE(window.pump_until([&] { return window.report_flags.size() == 4; }))
      << window.report_flags.size() << " edges reported";
  window.pump_until([] { return false; }, std::chrono::milliseconds(300));  // nothing more comes
  EXPECT_EQ(window.states, (std::vector<WPARAM>{1, 0}));
  EXPECT_EQ(window.report_flags.size(), 4u);
  stop_hook_thread(*thread);
}

TEST(Win32KeyboardHook, OurOwnPasteReachesTheHookMarkedAndDrivesNothing) {
  FrontWindow window;
  const std::vector<std::pair<std::uint32_t, bool>> paste = {
      {CTRL, true}, {'V', true}, {'V', false}, {CTRL, false}};

  // The hook itself sees the marked keys as ours.
  {
    EdgeLog log;
    auto hook = system_keyboard_hook();
    std::promise<HookStartReport> handshake;
    auto report = handshake.get_future();
    hook->start(log, std::move(handshake));
    ASSERT_EQ(report.get().install_error, std::nullopt);
    send_keys(paste, true);
    ASSERT_TRUE(window.pump_until([&] { return log.edges().size() == 4; }));
    for (const KeyEdge& edge : log.edges()) {
      EXPECT_TRUE(edge.injected && edge.own) << "key " << edge.vk << (edge.down ? " down" : " up");
    }
    EXPECT_EQ(log.edges()[0].vk, CTRL);
    EXPECT_EQ(log.edges()[1].vk, static_cast<std::uint32_t>('V'));
    hook->stop();
  }

  // With Left Ctrl as a toggle hotkey, the paste starts nothing; another
  // program's Ctrl press, sent after it, does.
  HotkeyState state;
  HotkeyWindowTarget target(window.handle());
  auto thread = spawn_hook_thread(system_keyboard_hook(), system_key_state(), target,
                                  {.vk = CTRL, .vk2 = std::nullopt, .toggle = true}, state);
  ASSERT_EQ(thread->install_failure(), std::nullopt);
  send_keys(paste, true);
  send_keys({{CTRL, true}, {CTRL, false}}, false);
  ASSERT_TRUE(window.pump_until([&] { return window.report_flags.size() == 2; }));
  window.pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(window.states, (std::vector<WPARAM>{1}));
  ASSERT_EQ(window.report_flags.size(), 2u);
  EXPECT_NE(window.report_flags[0] & EDGE_INJECTED, 0u) << "another program's key is reported as injected";
  EXPECT_EQ(state.real_presses, 0u) << "the paste's V is not the user's";
  stop_hook_thread(*thread);
}

TEST(Win32KeyboardHook, TakesThePagesEdgesAndReinstallsOnItsThread) {
  EdgeLog log;
  auto hook = system_keyboard_hook();
  std::promise<HookStartReport> handshake;
  auto report = handshake.get_future();
  hook->start(log, std::move(handshake));
  ASSERT_EQ(report.get().install_error, std::nullopt);

  ASSERT_TRUE(hook->post_synthetic_key(WIN, true));
  auto reply = std::make_unique<ReinstallReply>();
  auto answer = reply->get_future();
  ASSERT_TRUE(hook->post_reinstall(std::move(reply)));
  ASSERT_EQ(answer.wait_for(DEADLINE), std::future_status::ready);
  EXPECT_TRUE(answer.get());
  ASSERT_EQ(log.edges().size(), 1u) << "the page's edge came before the reinstall's answer";
  EXPECT_EQ(log.edges()[0], (KeyEdge{.vk = WIN, .down = true, .synthetic = true}));

  hook->stop();
  EXPECT_FALSE(hook->post_synthetic_key(WIN, false));
  EXPECT_FALSE(hook->post_reinstall(std::make_unique<ReinstallReply>()));
}

TEST(Win32KeyboardHook, AHookThatCannotBeInstalledIsReportedWithTheSystemsText) {
  HotkeyState state;
  FrontWindow window;
  HotkeyWindowTarget target(window.handle());
  // A handle that is no module: SetWindowsHookExW refuses it.
  auto thread = spawn_hook_thread(keyboard_hook_for_module(reinterpret_cast<HINSTANCE>(0x12340000)),
                                  system_key_state(), target, {.vk = CTRL, .vk2 = WIN, .toggle = false}, state);
  ASSERT_TRUE(thread->install_failure().has_value());
  const std::string& line = *thread->install_failure();
  EXPECT_TRUE(line.starts_with("hotkey: SetWindowsHookExW failed (error ")) << line;
  EXPECT_TRUE(line.ends_with("), no hotkey will ever fire")) << line;
  EXPECT_NE(line.find(": ", line.find("(error ")), std::string::npos) << "the system's own text is in it: " << line;
  EXPECT_FALSE(post_synthetic_key(WIN, true, state));
  EXPECT_EQ(reinstall_hook(*thread), ReinstallResult::NoAnswer);
}

}  // namespace
}  // namespace sprelo
