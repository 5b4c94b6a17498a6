#pragma once
// The conversions at the edge of every Win32 call: text to the wide form
// Windows takes and back, and the neutral window handle to the real one.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/utf16.h"
#include "winshell/window_handle.h"

namespace sprelo {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// UTF-8 text as the wide string Windows takes (the NUL comes with c_str()).
inline std::wstring to_wide(std::string_view text) {
  const std::u16string units = utf16_from_utf8(text);
  return {units.begin(), units.end()};
}

// Wide text from Windows as UTF-8, with U+FFFD for invalid UTF-16.
inline std::string from_wide(std::wstring_view text) {
  return utf8_from_utf16(std::u16string(text.begin(), text.end()));
}

inline HWND to_hwnd(WindowHandle window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }

inline WindowHandle to_window_handle(HWND window) { return WindowHandle{reinterpret_cast<std::uintptr_t>(window)}; }

}  // namespace sprelo
