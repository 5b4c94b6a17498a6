#include "winshell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sprelo {
namespace {

TEST(WindowsCommandLine, QuotesWhatTheChildWouldSplitOrDrop) {
  const struct {
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {{}, R"("C:\Program Files\Sprelo\sprelo.exe")"},
      {{"--flag", "a\\b\\"}, R"("C:\Program Files\Sprelo\sprelo.exe" --flag a\b\)"},
      {{""}, R"("C:\Program Files\Sprelo\sprelo.exe" "")"},
      {{"two words", "tab\there"}, "\"C:\\Program Files\\Sprelo\\sprelo.exe\" \"two words\" \"tab\there\""},
      {{"say \"hi\""}, R"("C:\Program Files\Sprelo\sprelo.exe" "say \"hi\"")"},
      // Backslashes are doubled only where a quote follows them.
      {{"C:\\dir with space\\"}, R"("C:\Program Files\Sprelo\sprelo.exe" "C:\dir with space\\")"},
      {{"a\\\"b"}, R"("C:\Program Files\Sprelo\sprelo.exe" "a\\\"b")"},
      {{"x \\\\y"}, R"("C:\Program Files\Sprelo\sprelo.exe" "x \\y")"},
      {{"shell:AppsFolder\\Sprelo_1!Sprelo"}, R"("C:\Program Files\Sprelo\sprelo.exe" shell:AppsFolder\Sprelo_1!Sprelo)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_windows_command_line("C:\\Program Files\\Sprelo\\sprelo.exe", c.arguments), c.line);
  }
}

}  // namespace
}  // namespace sprelo
