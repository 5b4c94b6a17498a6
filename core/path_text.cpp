/*
 * Reinterprets UTF-8 code units between char and char8_t, so these conversions never pass through
 * the narrow code page.
 */
#include "core/path_text.h"

namespace sprelo {

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace sprelo
