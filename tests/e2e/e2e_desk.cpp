// A small Windows program for the end-to-end scenarios (scripts/wine-e2e)
// that plays the user's side of the desktop from outside the program under
// test; desktop_peek reads what arrived. Commands:
//   e2e_desk seed-clipboard <text> <html>   the user's clipboard: the text and an "HTML Format" fragment
//   e2e_desk front <window class>           brings the window to the front; prints the middle of its
//                                           client area in screen pixels ("x y")
//   e2e_desk password-window                a window whose password box holds the focus, until ended;
//                                           prints the middle of the box and "ready" once it is in front
//   e2e_desk answer-box <title> <seconds>   waits for a message box with that title, prints its message
//                                           and presses its OK button
//   e2e_desk watch-edit <window class> <seconds>
//                                           waits until the text of the window's first Edit child changes;
//                                           prints when, in milliseconds since 1970, and the new length
// Exit codes: 0 done, 2 nothing found in time, 1 usage error.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr int NOTHING_FOUND = 2;
constexpr int USAGE_ERROR = 1;
constexpr UINT UNICODE_TEXT = 13;
constexpr int BOX_MESSAGE_ID = 0xFFFF;  // the static control that holds a message box's text
constexpr DWORD POLL_MS = 2;

using Clock = std::chrono::steady_clock;

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Polls `found` until it gives a value or the seconds pass.
template <typename Find>
auto wait_for(double seconds, Find found) -> decltype(found()) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (auto value = found()) return value;
    if (Clock::now() >= until) return {};
    Sleep(POLL_MS);
  }
}

HGLOBAL global_copy(const void* bytes, std::size_t size) {
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory == nullptr) return nullptr;
  std::memcpy(GlobalLock(memory), bytes, size);
  GlobalUnlock(memory);
  return memory;
}

int seed_clipboard(const std::wstring& text, const std::wstring& html) {
  bool opened = false;
  for (int attempt = 0; attempt < 100 && !opened; ++attempt) {
    opened = OpenClipboard(nullptr) != 0;
    if (!opened) Sleep(20);
  }
  if (!opened) return NOTHING_FOUND;
  EmptyClipboard();
  const std::string html_bytes = utf8(html);
  const bool set =
      SetClipboardData(UNICODE_TEXT, global_copy(text.c_str(), (text.size() + 1) * sizeof(wchar_t))) != nullptr &&
      SetClipboardData(RegisterClipboardFormatW(L"HTML Format"), global_copy(html_bytes.c_str(), html_bytes.size() + 1)) !=
          nullptr;
  CloseClipboard();
  return set ? 0 : NOTHING_FOUND;
}

// Makes the window the foreground one and waits until the system agrees.
bool bring_to_front(HWND window) {
  return wait_for(10, [&]() -> std::optional<bool> {
           if (GetForegroundWindow() == window) return true;
           SetForegroundWindow(window);
           return std::nullopt;
         }).has_value();
}

std::string middle_of(HWND window) {
  RECT area{};
  GetClientRect(window, &area);
  POINT middle{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  ClientToScreen(window, &middle);
  return std::to_string(middle.x) + " " + std::to_string(middle.y);
}

int front(const std::wstring& window_class) {
  const auto window = wait_for(10, [&]() -> std::optional<HWND> {
    const HWND found = FindWindowW(window_class.c_str(), nullptr);
    return found != nullptr ? std::optional(found) : std::nullopt;
  });
  if (!window || !bring_to_front(*window)) return NOTHING_FOUND;
  say(middle_of(*window));
  return 0;
}

int password_window() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wparam, lparam);
  };
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = L"SpreloE2ePassword";
  RegisterClassW(&window_class);
  const HWND window = CreateWindowExW(0, L"SpreloE2ePassword", L"Sign in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                      400, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  const HWND box = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_PASSWORD, 20, 40, 340, 28,
                                   window, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr || box == nullptr || !bring_to_front(window)) return NOTHING_FOUND;
  SetFocus(box);
  say(middle_of(box));
  say("ready");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

int answer_box(const std::wstring& title, double seconds) {
  const auto box = wait_for(seconds, [&]() -> std::optional<HWND> {
    const HWND found = FindWindowW(L"#32770", title.c_str());
    return found != nullptr ? std::optional(found) : std::nullopt;
  });
  if (!box) return NOTHING_FOUND;
  wchar_t message[1024] = {};
  GetDlgItemTextW(*box, BOX_MESSAGE_ID, message, 1024);
  say(utf8(message));
  // On the box itself: the keyboard focus may sit in another window.
  return PostMessageW(*box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0) ? 0 : NOTHING_FOUND;
}

std::optional<std::wstring> edit_text(HWND edit) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return std::nullopt;
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           5000, &copied)) {
    return std::nullopt;
  }
  text.resize(copied);
  return text;
}

std::int64_t unix_ms_now() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  constexpr std::uint64_t TICKS_TO_1970 = 116'444'736'000'000'000ULL;
  return static_cast<std::int64_t>((ticks - TICKS_TO_1970) / 10'000);
}

int watch_edit(const std::wstring& window_class, double seconds) {
  const HWND window = FindWindowW(window_class.c_str(), nullptr);
  const HWND edit = window != nullptr ? FindWindowExW(window, nullptr, L"Edit", nullptr) : nullptr;
  if (edit == nullptr) return NOTHING_FOUND;
  const std::optional<std::wstring> before = edit_text(edit);
  if (!before) return NOTHING_FOUND;
  say("watching");
  const auto changed = wait_for(seconds, [&]() -> std::optional<std::wstring> {
    auto now = edit_text(edit);
    return now && *now != *before ? now : std::nullopt;
  });
  if (!changed) return NOTHING_FOUND;
  say(std::to_string(unix_ms_now()) + " " + std::to_string(changed->size()));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"seed-clipboard" && argc == 4) return seed_clipboard(argv[2], argv[3]);
  if (command == L"front" && argc == 3) return front(argv[2]);
  if (command == L"password-window" && argc == 2) return password_window();
  if (command == L"answer-box" && argc == 4) return answer_box(argv[2], _wtof(argv[3]));
  if (command == L"watch-edit" && argc == 4) return watch_edit(argv[2], _wtof(argv[3]));
  return USAGE_ERROR;
}
