#include "winshell/rtl_embedding.h"

#include "core/text/unicode.h"

namespace sprelo {
namespace {

constexpr std::string_view RIGHT_TO_LEFT_EMBEDDING = "\u202B";
constexpr std::string_view POP_DIRECTIONAL_FORMATTING = "\u202C";

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Basic Latin letters and Latin-1 Supplement to Latin Extended-B (the range
// includes × and ÷, which are as rare in dictation as they are harmless here).
bool is_latin_letter(char32_t c) { return in(c, 'A', 'Z') || in(c, 'a', 'z') || in(c, 0xC0, 0x24F); }

// Hebrew, Arabic, Arabic Supplement, Arabic Extended-A and the Arabic presentation forms.
bool is_right_to_left(char32_t c) {
  return in(c, 0x590, 0x5FF) || in(c, 0x600, 0x6FF) || in(c, 0x750, 0x77F) || in(c, 0x8A0, 0x8FF) ||
         in(c, 0xFB50, 0xFDFF) || in(c, 0xFE70, 0xFEFF);
}

}  // namespace

bool is_mixed_direction(std::string_view text) {
  bool latin = false;
  bool right_to_left = false;
  for (const char32_t c : Utf8Scalars(text)) {
    latin = latin || is_latin_letter(c);
    right_to_left = right_to_left || is_right_to_left(c);
    if (latin && right_to_left) return true;
  }
  return false;
}

std::optional<TextDirection> first_strong_direction(std::string_view text) {
  for (const char32_t c : Utf8Scalars(text)) {
    if (is_latin_letter(c)) return TextDirection::LeftToRight;
    if (is_right_to_left(c)) return TextDirection::RightToLeft;
  }
  return std::nullopt;
}

std::optional<std::string> wrap_rtl_embedding(std::string_view text) {
  if (!is_mixed_direction(text) || first_strong_direction(text) != TextDirection::RightToLeft) return std::nullopt;
  std::string wrapped(RIGHT_TO_LEFT_EMBEDDING);
  wrapped += text;
  wrapped += POP_DIRECTIONAL_FORMATTING;
  return wrapped;
}

}  // namespace sprelo
