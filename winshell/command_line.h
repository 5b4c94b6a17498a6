#pragma once
// A command line for a Windows process, quoted so that the child's C runtime
// (and CommandLineToArgvW) splits it back into exactly the arguments given.

#include <span>
#include <string>
#include <string_view>

namespace sprelo {

// The program in double quotes (the first word is read without backslash
// escapes; a Windows path holds no double quote), then each argument after a
// blank: as it is when it is not empty and holds no blank, tab, line break or
// double quote, otherwise in double quotes with each double quote escaped by
// a backslash and the backslashes before it, or before the closing quote,
// doubled.
std::string quote_windows_command_line(std::string_view program, std::span<const std::string> arguments);

}  // namespace sprelo
