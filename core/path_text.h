#pragma once
// Conversion between file-system paths and the UTF-8 text the program keeps
// everywhere else. Plain std::string conversions of a path use the system's
// narrow code page on Windows; these never do.

#include <filesystem>
#include <string>
#include <string_view>

namespace sprelo {

// The path as UTF-8 text, in the system's native separators, as shown in messages.
std::string path_text(const std::filesystem::path& path);

// The path named by UTF-8 text.
std::filesystem::path path_from_text(std::string_view text);

}  // namespace sprelo
