#include "winshell/command_line.h"

namespace sprelo {
namespace {

bool needs_quotes(std::string_view argument) {
  return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

void append_argument(std::string& line, std::string_view argument) {
  if (!needs_quotes(argument)) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only right before a double quote.
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    line += c;
    backslashes = 0;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

}  // namespace

std::string quote_windows_command_line(std::string_view program, std::span<const std::string> arguments) {
  std::string line = "\"";
  line += program;
  line += '"';
  for (const std::string& argument : arguments) {
    line += ' ';
    append_argument(line, argument);
  }
  return line;
}

}  // namespace sprelo
