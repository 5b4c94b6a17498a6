#pragma once
// Text across the Windows boundary: the program's UTF-8 to and from the
// UTF-16 that Windows takes and gives, and the system's own wording of an
// error code.

#include <cstdint>
#include <string>
#include <string_view>

namespace sprelo {

// The UTF-16 form of UTF-8 text (each invalid sequence becomes U+FFFD).
std::wstring to_utf16(std::string_view text);

// The UTF-8 form of UTF-16 text (an unpaired surrogate becomes U+FFFD).
std::string to_utf8(std::wstring_view text);

// The system's message for an error code (a Win32 error or an HRESULT)
// without its closing line break and full stop; empty when the system has
// none for it.
std::string system_message(std::uint32_t code);

}  // namespace sprelo
