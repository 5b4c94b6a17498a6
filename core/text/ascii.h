#pragma once
// ASCII-only case folding, for protocol tokens (HTTP header names, host
// names, language tags) where Unicode case mapping would be wrong. Text a
// person wrote goes through core/text/unicode.h instead.

#include <algorithm>
#include <string>
#include <string_view>

namespace sprelo {

// 'A'..'Z' lower-cased; every other byte unchanged.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// U+0000..U+001F and U+007F. In UTF-8 these bytes never occur inside another
// character, so a byte test finds exactly these characters.
constexpr bool is_ascii_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }

// The text with its ASCII letters lower-cased.
inline std::string ascii_lower_case(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

// True when the texts are equal once their ASCII letters are lower-cased.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace sprelo
