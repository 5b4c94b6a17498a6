#pragma once
// The command line of a Windows process, written from a program path and an
// argument list so that the C runtime's parser (CommandLineToArgvW's rules)
// gives back exactly those arguments: Windows passes one string, not a list.

#include <span>
#include <string>
#include <string_view>

namespace sprelo {

// One argument as the parser reads it back: unchanged when it has no blank,
// tab, line feed, vertical tab or double quote and is not empty; otherwise
// wrapped in double quotes, each quote escaped with a backslash and the
// backslashes before a quote or before the closing quote doubled.
std::string quote_windows_argument(std::string_view argument);

// The program (always quoted: a program path takes no quotes itself, and its
// backslashes are read literally there) followed by each argument quoted as
// above, separated by single blanks.
std::string windows_command_line(std::string_view program, std::span<const std::string> arguments);

}  // namespace sprelo
