#include "winshell/surface.h"

#include <string_view>

namespace sprelo {

bool names_colour_theme_change(const char16_t* text) {
  if (text == nullptr) return false;
  // Windows sends free-form texts here; read no further than the longest that could match.
  constexpr std::size_t MOST_READ = 64;
  std::size_t length = 0;
  while (length < MOST_READ && text[length] != u'\0') ++length;
  if (length == MOST_READ) return false;
  return std::u16string_view(text, length) == u"ImmersiveColorSet";
}

}  // namespace sprelo
