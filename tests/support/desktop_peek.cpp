// A small Windows program for the Wine tests that looks at the desktop from
// outside the process under test, the way the user would see it:
//   desktop_peek edit-text <window class>   the text of the window's first Edit child
//   desktop_peek clipboard <format>         one clipboard format, by number or registered name
//   desktop_peek tray-icons                 the number of icons in the notification area
//   desktop_peek tray-icon-place            where the first of them is on the screen, and whether
//                                           a window covers its middle: "x y width height shown|covered"
// It writes what it found to standard output (text as UTF-8, other formats as
// their raw bytes) and exits with 0, or with 2 when there is nothing to read
// and 1 on a usage error.

#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/support/wine_tray.h"

namespace {

constexpr int NOTHING_TO_READ = 2;
constexpr int USAGE_ERROR = 1;
constexpr UINT UNICODE_TEXT = 13;

void write_out(const void* bytes, std::size_t size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, static_cast<DWORD>(size), &written, nullptr);
}

void write_utf8(const std::wstring& text) {
  if (text.empty()) return;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  write_out(utf8.data(), utf8.size());
}

int edit_text(const wchar_t* window_class) {
  const HWND window = FindWindowW(window_class, nullptr);
  if (window == nullptr) return NOTHING_TO_READ;
  HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
  if (edit == nullptr) edit = window;
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return NOTHING_TO_READ;
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           5000, &copied)) {
    return NOTHING_TO_READ;
  }
  text.resize(copied);
  write_utf8(text);
  return 0;
}

// The clipboard may be held for a moment by the program under test.
bool open_clipboard() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(20);
  }
  return false;
}

int clipboard(const wchar_t* format_text) {
  wchar_t* end = nullptr;
  const unsigned long number = wcstoul(format_text, &end, 10);
  const UINT format = *end == L'\0' ? static_cast<UINT>(number) : RegisterClipboardFormatW(format_text);
  if (format == 0 || !open_clipboard()) return NOTHING_TO_READ;
  int result = NOTHING_TO_READ;
  if (const HANDLE data = GetClipboardData(format)) {
    const SIZE_T size = GlobalSize(data);
    if (const auto* bytes = static_cast<const unsigned char*>(GlobalLock(data))) {
      if (format == UNICODE_TEXT) {
        const auto* units = reinterpret_cast<const wchar_t*>(bytes);
        std::wstring text(units, size / sizeof(wchar_t));
        text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
        write_utf8(text);
      } else {
        write_out(bytes, size);
      }
      GlobalUnlock(data);
      result = 0;
    }
  }
  CloseClipboard();
  return result;
}

int tray_icons() {
  write_utf8(std::to_wstring(sprelo::testing::wine_tray_icon_count()));
  return 0;
}

int tray_icon_place() {
  const HWND icon = sprelo::testing::wine_tray_icon_after(nullptr);
  RECT place{};
  if (icon == nullptr || !GetWindowRect(icon, &place)) return NOTHING_TO_READ;
  const POINT middle{.x = (place.left + place.right) / 2, .y = (place.top + place.bottom) / 2};
  const bool shown = WindowFromPoint(middle) == icon;
  write_utf8(std::to_wstring(place.left) + L" " + std::to_wstring(place.top) + L" " +
             std::to_wstring(place.right - place.left) + L" " + std::to_wstring(place.bottom - place.top) +
             (shown ? L" shown" : L" covered"));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"edit-text" && argc == 3) return edit_text(argv[2]);
  if (command == L"clipboard" && argc == 3) return clipboard(argv[2]);
  if (command == L"tray-icons" && argc == 2) return tray_icons();
  if (command == L"tray-icon-place" && argc == 2) return tray_icon_place();
  return USAGE_ERROR;
}
