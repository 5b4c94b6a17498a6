#include "core/text/path_text.h"

#include <exception>

#include "core/text/unicode.h"
#include "core/text/utf16.h"

namespace sprelo {
namespace {

// Native path text is UTF-8 bytes on POSIX and UTF-16 units on Windows.
template <typename NativeString>
std::string lossy_native_text(const NativeString& native) {
  if constexpr (sizeof(typename NativeString::value_type) == 1) {
    return to_utf8(to_scalars(native));
  } else {
    return utf8_from_utf16(std::u16string(native.begin(), native.end()));
  }
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::optional<std::string> unicode_path_text(const std::filesystem::path& path) {
  try {
    std::string text = path_text(path);
    if (is_valid_utf8(text)) return text;
  } catch (const std::exception&) {
    // Windows: a name with an unpaired surrogate has no UTF-8 form.
  }
  return std::nullopt;
}

std::string lossy_path_text(const std::filesystem::path& path) { return lossy_native_text(path.native()); }

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace sprelo
