#pragma once
// Text in the UTF-16 form that Windows takes and gives back. Both directions
// accept anything: invalid UTF-8 and unpaired surrogates become U+FFFD, so a
// text handed over or read back is always well-formed.

#include <string>
#include <string_view>

namespace sprelo {

// The UTF-16 units of UTF-8 text, with no terminator added.
std::u16string utf8_to_utf16(std::string_view text);

// The UTF-8 text of UTF-16 units; a unit 0 is kept as a character like any other.
std::string utf16_to_utf8(std::u16string_view units);

}  // namespace sprelo
