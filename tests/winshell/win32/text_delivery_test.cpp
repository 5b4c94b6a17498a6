// Delivery on a real desktop (Wine under a virtual display): pasting into
// Notepad with the user's clipboard given back, typing when the clipboard is
// held by someone else, and nothing for a password box. What the target
// received is read from outside by the desktop_peek helper.

#include "winshell/text_delivery.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/text/ascii.h"
#include "tests/support/eventually.h"
#include "winshell/own_input.h"
#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

using testing::eventually;

// Long enough for the target to have read the clipboard before it is restored.
constexpr InjectOptions OPTIONS{.restore_delay_ms = 500, .type_chunk = 32, .type_gap_ms = 1};

// desktop_peek's standard output, or nothing when it found nothing.
std::optional<std::string> peek(const std::wstring& arguments) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"desktop_peek.exe";

  SECURITY_ATTRIBUTES inherit{.nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = nullptr,
                              .bInheritHandle = TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return std::nullopt;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + path + L"\" " + arguments;
  const BOOL started =
      CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                     &startup, &process);
  CloseHandle(write_end);
  std::string output;
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got > 0) output.append(buffer, got);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(read_end);
  if (!started) return std::nullopt;
  DWORD exit_code = 1;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (exit_code != 0) return std::nullopt;
  return output;
}

bool bring_to_front(HWND window) {
  return eventually([&] {
    SetForegroundWindow(window);
    return GetForegroundWindow() == window;
  });
}

// Notepad, started for one test and ended with it.
class Notepad {
  static constexpr DWORD INPUT_IDLE_WAIT_MS = 30'000;
  static constexpr UINT MESSAGE_WAIT_MS = 1'000;

 public:
  Notepad() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    std::wstring command = L"notepad.exe";
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process_) != FALSE;
    if (!started_) return;
    // Its start is over once it waits for input: its window and edit are made.
    WaitForInputIdle(process_.hProcess, INPUT_IDLE_WAIT_MS);
    eventually([&] { return (window_ = FindWindowW(L"Notepad", nullptr)) != nullptr; });
  }
  ~Notepad() {
    if (!started_) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  Notepad(const Notepad&) = delete;
  Notepad& operator=(const Notepad&) = delete;

  HWND window() const { return window_; }

  // Brings Notepad to the front and waits until its edit holds the keyboard
  // focus and Notepad has handled what its start and the switch sent it. Keys
  // sent earlier wait until its start is over (a paste then takes the
  // clipboard as it is by then), or meet Wine still bringing Notepad's
  // keyboard state in line with the display's (a chord's Ctrl lost).
  bool bring_to_front() const {
    return window_ != nullptr && eventually([&] {
             SetForegroundWindow(window_);
             GUITHREADINFO thread{};
             thread.cbSize = sizeof(thread);
             return GetForegroundWindow() == window_ && GetGUIThreadInfo(process_.dwThreadId, &thread) &&
                    thread.hwndFocus != nullptr &&
                    thread.hwndFocus == FindWindowExW(window_, nullptr, L"Edit", nullptr) &&
                    SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_BLOCK, MESSAGE_WAIT_MS, nullptr) != 0;
           });
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// A top-level window with one edit control, run by a thread of its own as
// another application's window would be; the edit has the keyboard focus.
class EditWindow {
  static constexpr const wchar_t* FRAME_CLASS = L"sprelo_delivery_target";

  // The frame hands the focus on to its edit whenever it gets it, as a dialog does.
  static LRESULT CALLBACK frame_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SETFOCUS) {
      SetFocus(GetWindow(window, GW_CHILD));
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

 public:
  explicit EditWindow(DWORD edit_style) {
    std::promise<void> ready;
    auto created = ready.get_future();
    thread_ = std::thread([this, edit_style, &ready] {
      thread_id_ = GetCurrentThreadId();
      const WNDCLASSW frame_class{.style = 0, .lpfnWndProc = frame_procedure, .cbClsExtra = 0, .cbWndExtra = 0,
                                  .hInstance = GetModuleHandleW(nullptr), .hIcon = nullptr, .hCursor = nullptr,
                                  .hbrBackground = nullptr, .lpszMenuName = nullptr, .lpszClassName = FRAME_CLASS};
      RegisterClassW(&frame_class);
      frame_ = CreateWindowExW(0, FRAME_CLASS, L"sprelo delivery target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                               120, nullptr, nullptr, nullptr, nullptr);
      edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | edit_style, 10, 10,
                              360, 30, frame_, nullptr, nullptr, nullptr);
      SetForegroundWindow(frame_);
      SetFocus(edit_);
      ready.set_value();
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      DestroyWindow(frame_);
    });
    created.wait();
  }
  ~EditWindow() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  EditWindow(const EditWindow&) = delete;
  EditWindow& operator=(const EditWindow&) = delete;

  HWND frame() const { return frame_; }

  std::string text() const {
    wchar_t buffer[1024] = {};
    const auto length = SendMessageW(edit_, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer));
    return from_wide({buffer, static_cast<std::size_t>(length)});
  }

 private:
  std::thread thread_;
  DWORD thread_id_ = 0;
  HWND frame_ = nullptr;
  HWND edit_ = nullptr;
};

class DeliveryOnTheDesktop : public ::testing::Test {
 protected:
  std::unique_ptr<Desktop> desktop = system_desktop();
  std::unique_ptr<Clipboard> clipboard = system_clipboard();
  std::unique_ptr<KeyInput> keys = system_key_input();
  std::unique_ptr<KeyState> keyboard = system_key_state();
  SecureFieldDetector secure_field{*desktop};
  TextDelivery delivery{*clipboard, *keys, *keyboard, secure_field};
};

const std::string HTML_FRAGMENT = "Version:0.9\r\nStartHTML:0\r\n<table><tr><td>user</td></tr></table>";

TEST_F(DeliveryOnTheDesktop, ArabicWithACheckMarkIsPastedIntoNotepadAndTheClipboardComesBack) {
  ASSERT_TRUE(clipboard->open());
  clipboard->empty();
  const std::u16string user_text = u"user's note";
  ASSERT_TRUE(clipboard->set(CLIPBOARD_UNICODE_TEXT,
                             {reinterpret_cast<const std::uint8_t*>(user_text.c_str()), (user_text.size() + 1) * 2}));
  ASSERT_TRUE(clipboard->set(clipboard->register_format("HTML Format"),
                             {reinterpret_cast<const std::uint8_t*>(HTML_FRAGMENT.data()), HTML_FRAGMENT.size()}));
  clipboard->close();
  Notepad notepad;
  ASSERT_NE(notepad.window(), nullptr);
  ASSERT_TRUE(notepad.bring_to_front());
  const std::string dictated = "\u202B\u0645\u0631\u062D\u0628\u0627 Sprelo \u2713\u202C";

  const auto target = foreground_snapshot(*desktop);
  const auto outcome = delivery.inject_text(dictated, target, OPTIONS);

  EXPECT_TRUE(is_notepad_exe(target)) << target.exe_name;
  EXPECT_EQ(outcome.detail, "paste chord=4/4 restore=restored-text openRetries(r/w)=0/0 released=[] exclusions=3");
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(eventually([&] { return peek(L"edit-text Notepad") == dictated; })) << *peek(L"edit-text Notepad");
  EXPECT_EQ(peek(L"clipboard 13"), "user's note");
  const auto html = peek(L"clipboard \"HTML Format\"");
  ASSERT_TRUE(html.has_value());
  EXPECT_EQ(html->substr(0, HTML_FRAGMENT.size()), HTML_FRAGMENT);
}

// The clipboard stays held by another window for longer than the retries
// last, so the text is typed as Unicode key events instead.
TEST_F(DeliveryOnTheDesktop, TextIsTypedWhenTheClipboardCannotBeOpened) {
  EditWindow target_window(0);
  ASSERT_TRUE(bring_to_front(target_window.frame()));
  std::promise<bool> held;
  std::promise<void> release;
  std::thread holder([&] {
    const HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    const bool opened = OpenClipboard(owner) != FALSE;
    held.set_value(opened);
    release.get_future().wait();
    if (opened) CloseClipboard();
    DestroyWindow(owner);
  });
  const bool clipboard_held = held.get_future().get();
  const std::string dictated = "typed \u2713 \u0645\u0631\u062D\u0628\u0627";

  const auto outcome = delivery.inject_text(dictated, foreground_snapshot(*desktop), OPTIONS);
  release.set_value();
  holder.join();

  ASSERT_TRUE(clipboard_held);
  EXPECT_EQ(outcome.detail,
            "paste failed [clipboard open (read) exhausted retries]; "
            "fallback type events=26/26 chunk=32x2 gap=1ms released=[]");
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.via, InjectMethod::Type);
  EXPECT_TRUE(eventually([&] { return target_window.text() == dictated; })) << target_window.text();
}

// What a low-level keyboard hook sees of each key event: the extra information.
std::vector<ULONG_PTR> hooked_extra_info;

LRESULT CALLBACK record_extra_info(int code, WPARAM wparam, LPARAM lparam) {
  if (code >= 0) hooked_extra_info.push_back(reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam)->dwExtraInfo);
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// The keyboard hook tells the program's own keystrokes by their marker.
TEST_F(DeliveryOnTheDesktop, EveryKeyEventSentCarriesTheProgramsMarker) {
  EditWindow target_window(0);
  ASSERT_TRUE(bring_to_front(target_window.frame()));
  hooked_extra_info.clear();
  std::promise<DWORD> hooked;
  std::thread hook_thread([&] {
    const HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, record_extra_info, GetModuleHandleW(nullptr), 0);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before the id is handed out
    hooked.set_value(hook != nullptr ? GetCurrentThreadId() : 0);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    if (hook != nullptr) UnhookWindowsHookEx(hook);
  });
  const DWORD hook_thread_id = hooked.get_future().get();

  const KeyEvent events[] = {{.scan = u'x', .unicode = true}, {.scan = u'x', .key_up = true, .unicode = true}};
  const auto accepted = keys->send(events);
  const bool seen = eventually([&] { return target_window.text() == "x"; });
  PostThreadMessageW(hook_thread_id, WM_QUIT, 0, 0);
  hook_thread.join();

  ASSERT_NE(hook_thread_id, 0u);
  EXPECT_EQ(accepted, 2u);
  EXPECT_TRUE(seen);
  EXPECT_EQ(hooked_extra_info, (std::vector<ULONG_PTR>{OWN_INPUT_MARKER, OWN_INPUT_MARKER}));
}

TEST_F(DeliveryOnTheDesktop, TheWindowInFrontAndItsFocusedControlAreReadFromTheDesktop) {
  EditWindow password_box(ES_PASSWORD);
  ASSERT_TRUE(bring_to_front(password_box.frame()));
  wchar_t own_path[MAX_PATH] = {};
  const DWORD own_path_units = GetModuleFileNameW(nullptr, own_path, MAX_PATH);

  const auto target = foreground_snapshot(*desktop);
  const auto focus = desktop->focused_control();

  EXPECT_EQ(target.window, to_window_handle(password_box.frame()));
  EXPECT_EQ(target.process_id, GetCurrentProcessId());
  EXPECT_TRUE(equals_ignoring_ascii_case(target.exe_name, file_name_of(from_wide({own_path, own_path_units}))))
      << target.exe_name;
  EXPECT_TRUE(is_own_process(target, *desktop));
  ASSERT_TRUE(focus.has_value());
  EXPECT_TRUE(equals_ignoring_ascii_case(focus->class_name.value_or(""), "Edit"));
  EXPECT_NE(focus->style & ES_PASSWORD, 0u);
}

TEST_F(DeliveryOnTheDesktop, APasswordBoxReceivesNothing) {
  EditWindow password_box(ES_PASSWORD);
  ASSERT_TRUE(bring_to_front(password_box.frame()));
  const auto sequence = GetClipboardSequenceNumber();

  const auto outcome = delivery.inject_text("secret words", foreground_snapshot(*desktop), OPTIONS);

  EXPECT_EQ(outcome.detail, "refused: Detected secure field (B5.4)");
  EXPECT_TRUE(outcome.refused);
  EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // anything sent would have arrived by now
  EXPECT_EQ(password_box.text(), "");
}

}  // namespace
}  // namespace sprelo
