#pragma once
// Conversion between file-system paths and the UTF-8 text the program keeps
// everywhere else. Plain std::string conversions of a path use the system's
// narrow code page on Windows; these never do.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sprelo {

// The path as UTF-8 text, in the system's native separators, as shown in messages.
std::string path_text(const std::filesystem::path& path);

// The path as UTF-8 text, or none when it is not valid Unicode (ill-formed
// bytes on POSIX, an unpaired surrogate on Windows).
std::optional<std::string> unicode_path_text(const std::filesystem::path& path);

// The path as UTF-8 text for messages, whatever it holds: each part that is
// not valid Unicode becomes U+FFFD.
std::string lossy_path_text(const std::filesystem::path& path);

// The path named by UTF-8 text.
std::filesystem::path path_from_text(std::string_view text);

}  // namespace sprelo
