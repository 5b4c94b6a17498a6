#include "core/os/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sprelo {
namespace {

TEST(WindowsCommandLine, QuotesEachArgumentSoTheParserGivesItBack) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\models\\", "C:\\models\\"},                     // no blank: backslashes stay as they are
      {"C:\\my models\\", "\"C:\\my models\\\\\""},         // before the closing quote: doubled
      {"a\\\"b", "\"a\\\\\\\"b\""},                         // a backslash before a quote: 2n+1
      {"back\\slash inside", "\"back\\slash inside\""},     // backslashes elsewhere are literal
      {"--host=127.0.0.1", "--host=127.0.0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
}

TEST(WindowsCommandLine, ProgramIsQuotedAndArgumentsFollowWithBlanks) {
  const std::vector<std::string> arguments = {"--model", "C:\\Users\\A B\\m.gguf", ""};
  EXPECT_EQ(windows_command_line("C:\\Program Files\\Sprelo\\llama-server.exe", arguments),
            "\"C:\\Program Files\\Sprelo\\llama-server.exe\" --model \"C:\\Users\\A B\\m.gguf\" \"\"");
  EXPECT_EQ(windows_command_line("prog.exe", {}), "\"prog.exe\"");
}

}  // namespace
}  // namespace sprelo
