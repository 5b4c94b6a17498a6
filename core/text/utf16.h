#pragma once
// Conversion between the program's UTF-8 text and UTF-16 units, the form
// Windows and ICU take and give. Both directions are total: what is not a
// character becomes U+FFFD, so text read back from the system never fails.

#include <string>
#include <string_view>

namespace sprelo {

// The UTF-8 text of UTF-16 units; each unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view units);

// The UTF-16 units of UTF-8 text; each invalid sequence becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);

}  // namespace sprelo
