// The runtime's loop on Windows: a hidden popup window of zero size, never
// shown, whose messages and WM_TIMER ticks the runtime thread reads with
// GetMessageW. Messages of the runtime window that the runtime handles are
// given to it; everything else of the thread (the pill window's messages,
// other timers) is translated and dispatched as usual. As a top-level window
// it is told when the user's session ends.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "winshell/event_loop.h"
#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

LRESULT CALLBACK runtime_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  // The session ends (wParam TRUE): once every window has answered, the
  // system may end the process at any moment.
  if (message == WM_ENDSESSION && wparam != FALSE) {
    const auto* on_session_end =
        reinterpret_cast<const std::function<void()>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (on_session_end != nullptr && *on_session_end) (*on_session_end)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

class RuntimeWindowLoop final : public EventLoop {
 public:
  RuntimeWindowLoop(HWND window, std::function<void()> on_session_end)
      : window_(window), on_session_end_(std::move(on_session_end)) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&on_session_end_));
  }
  ~RuntimeWindowLoop() override {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  RuntimeWindowLoop(const RuntimeWindowLoop&) = delete;
  RuntimeWindowLoop& operator=(const RuntimeWindowLoop&) = delete;

  bool post_message(std::uint32_t message, std::uint64_t wparam, std::uint64_t lparam) override {
    return PostMessageW(window_, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)) != 0;
  }

  std::optional<LoopMessage> wait() override {
    MSG msg{};
    for (;;) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1) return std::nullopt;
      if (msg.hwnd == window_) {
        if (msg.message == WM_TIMER && is_runtime_timer(msg.wParam)) {
          return LoopMessage{.kind = LoopMessage::Kind::Timer, .timer = static_cast<std::uint32_t>(msg.wParam)};
        }
        if (is_runtime_message(msg.message)) {
          return LoopMessage{.kind = LoopMessage::Kind::Posted,
                             .message = msg.message,
                             .wparam = static_cast<std::uint64_t>(msg.wParam),
                             .lparam = static_cast<std::uint64_t>(msg.lParam)};
        }
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void set_timer(std::uint32_t id, std::chrono::milliseconds period) override {
    SetTimer(window_, id, static_cast<UINT>(period.count()), nullptr);
  }

  void kill_timer(std::uint32_t id) override { KillTimer(window_, id); }

  // The window closes itself on the runtime thread, and its WM_DESTROY ends the loop.
  void quit() override { PostMessageW(window_, WM_CLOSE, 0, 0); }

 private:
  const HWND window_;
  const std::function<void()> on_session_end_;
};

}  // namespace

std::unique_ptr<EventLoop> open_runtime_window_loop(std::function<void()> on_session_end) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::wstring class_name = to_wide(RUNTIME_WINDOW_CLASS);
  const std::wstring title = to_wide(RUNTIME_WINDOW_TITLE);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = runtime_wnd_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name.c_str();
  RegisterClassW(&window_class);  // a second registration fails harmlessly: the class exists
  HWND window = CreateWindowExW(0, class_name.c_str(), title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                instance, nullptr);
  if (window == nullptr) return nullptr;
  return std::make_unique<RuntimeWindowLoop>(window, std::move(on_session_end));
}

}  // namespace sprelo
