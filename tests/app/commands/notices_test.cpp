// The third-party notices name every library linked into the program, each
// with its licence text, as the build found them.

#include "app/commands/notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <format>
#include <string>
#include <string_view>

#include "tests/app/commands/command_rig.h"

namespace sprelo {
namespace {

// The components, named as the notices name them: Debian's packages on Linux;
// for Windows the pinned archives' licence folders, and the packages of the
// header-only libraries and of the compiler runtime the static program carries.
#ifdef _WIN32
constexpr std::string_view LINKED[] = {"whisper.cpp", "icu", "curl", "ogg", "opus", "libminiaudio-dev",
                                       "nlohmann-json3-dev", "g++-mingw-w64-x86-64-posix", "mingw-w64-x86-64-dev"};
#else
constexpr std::string_view LINKED[] = {"libwhisper1", "libggml0", "libicu", "libcurl", "libssl", "libogg0",
                                       "libopus0", "libminiaudio-dev", "nlohmann-json3-dev", "libstdc++6"};
#endif

TEST(ThirdPartyNotices, NameEveryLinkedLibraryWithItsLicenceText) {
  const std::string_view notices = third_party_notices();
  for (std::string_view name : LINKED) {
    SCOPED_TRACE(name);
    const std::size_t row = notices.find(std::format("\r\n| {}", name));
    ASSERT_NE(row, std::string_view::npos);
    const std::string_view line = notices.substr(row + 2, notices.find("\r\n", row + 2) - row - 2);
    EXPECT_EQ(std::ranges::count(line, '|'), 5) << line;
    EXPECT_EQ(line.find("|  |"), std::string_view::npos) << "every column is filled: " << line;
    EXPECT_NE(notices.find(std::format("\r\n### {}", name)), std::string_view::npos);
  }
  EXPECT_NE(notices.find("Silero voice-activity model"), std::string_view::npos);
  EXPECT_NE(notices.find("espeak-ng"), std::string_view::npos);
}

TEST(ThirdPartyNotices, IsOneMarkdownDocumentWithCrlfLineEndings) {
  const std::string_view notices = third_party_notices();
  ASSERT_TRUE(notices.starts_with("# Third-party notices\r\n"));
  for (std::size_t at = notices.find('\n'); at != std::string_view::npos; at = notices.find('\n', at + 1)) {
    ASSERT_EQ(notices[at - 1], '\r') << "a bare line feed at byte " << at;
  }
  EXPECT_EQ(notices.find('\0'), std::string_view::npos);
}

using NoticesCommand = testing::CommandRig;

TEST_F(NoticesCommand, AnswersTheWholeTextAsOneString) {
  const testing::IpcAnswer answer = call("get_third_party_notices");
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with(R"("# Third-party notices\r\n)")) << answer.text.substr(0, 40);
  EXPECT_GT(answer.text.size(), third_party_notices().size());
}

}  // namespace
}  // namespace sprelo
