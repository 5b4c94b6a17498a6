// The third-party notices name every library linked into the program, each
// with its licence text, as the build found them; the components the program
// runs and downloads, and the synthesiser of its sample clips, with their
// roles; and an inventory whose count line counts its rows.

#include "app/commands/notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <format>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/catalog.h"
#include "tests/app/commands/command_rig.h"

namespace sprelo {
namespace {

// The components, named as the notices name them: Debian's packages on Linux;
// for Windows the pinned archives' licence folders, and the packages of the
// header-only libraries and of the compiler runtime the static program carries.
#ifdef _WIN32
constexpr std::string_view LINKED[] = {"whisper.cpp", "icu", "curl", "ogg", "opus", "brotli", "libminiaudio-dev",
                                       "nlohmann-json3-dev", "g++-mingw-w64-x86-64-posix", "mingw-w64-x86-64-dev"};
#else
constexpr std::string_view LINKED[] = {"libwhisper1", "libggml0", "libicu", "libcurl", "libssl", "libogg0",
                                       "libopus0", "libbrotli1", "libminiaudio-dev", "nlohmann-json3-dev",
                                       "libstdc++6"};
#endif

// The lines of the document from the one after `heading` up to the next blank line.
std::vector<std::string_view> table_after(std::string_view notices, std::string_view heading) {
  std::vector<std::string_view> rows;
  std::size_t at = notices.find(std::format("\r\n{}\r\n\r\n", heading));
  if (at == std::string_view::npos) return rows;
  at = notices.find("\r\n\r\n", at) + 4;
  for (std::size_t end; (end = notices.find("\r\n", at)) != at && end != std::string_view::npos; at = end + 2) {
    rows.push_back(notices.substr(at, end - at));
  }
  return rows;
}

TEST(ThirdPartyNotices, NameEveryLinkedLibraryWithItsLicenceText) {
  const std::string_view notices = third_party_notices();
  for (std::string_view name : LINKED) {
    SCOPED_TRACE(name);
    const auto packages = table_after(notices, "### All packages");
    const auto row = std::ranges::find_if(
        packages, [&](std::string_view line) { return line.starts_with(std::format("| {}", name)); });
    ASSERT_NE(row, packages.end());
    const std::string_view line = *row;
    EXPECT_EQ(std::ranges::count(line, '|'), 5) << line;
    EXPECT_EQ(line.find("|  |"), std::string_view::npos) << "every column is filled: " << line;
    EXPECT_NE(notices.find(std::format("\r\n### {}", name)), std::string_view::npos);
  }
  EXPECT_NE(notices.find("Silero voice-activity model"), std::string_view::npos);
}

TEST(ThirdPartyNotices, ComponentsTellRoleAndLicenceOfWhatIsRunAndDownloaded) {
  const std::string_view notices = third_party_notices();
  const auto components = table_after(notices, "## Components");
  ASSERT_GE(components.size(), 2u);
  EXPECT_EQ(components[0], "| Component | Version | License | Role | Notes |");
  const auto row_of = [&](std::string_view name) -> std::string_view {
    for (std::string_view row : components) {
      if (row.starts_with(std::format("| {} |", name))) return row;
    }
    return {};
  };
  std::vector<std::string> expected = {"whisper.cpp with ggml", "Opus with libogg", "Brotli",
                                       "llama.cpp (llama-server)", "espeak-ng", "Silero voice-activity model"};
  for (const CatalogEntry& entry : MODEL_CATALOG) expected.emplace_back(entry.file);
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    const std::string_view row = row_of(name);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(std::ranges::count(row, '|'), 6) << row;
    EXPECT_EQ(row.find("|  |"), std::string_view::npos) << "every column is filled: " << row;
  }
  // The synthesiser that spoke the sample clips, under its own licence.
  EXPECT_NE(row_of("espeak-ng").find("| GPL-3.0-or-later |"), std::string_view::npos) << row_of("espeak-ng");
  EXPECT_NE(row_of("Qwen3-1.7B-Q4_K_M.gguf").find("| Apache-2.0 |"), std::string_view::npos);
  EXPECT_NE(row_of("ggml-base.en.bin").find("| MIT |"), std::string_view::npos);
  EXPECT_NE(notices.find("Apache License\r\n                           Version 2.0"), std::string_view::npos)
      << "the clean-up models' licence text";
  EXPECT_NE(notices.find("Copyright (c) 2022 OpenAI"), std::string_view::npos) << "the speech models' licence text";
}

TEST(ThirdPartyNotices, TheInventoryCountsItsPackages) {
  const std::string_view notices = third_party_notices();
  const auto all = table_after(notices, "### All packages");
  const auto look = table_after(notices, "### Licences to look at");
  ASSERT_GE(all.size(), 3u);
  ASSERT_GE(look.size(), 3u);
  EXPECT_EQ(all[0], "| Package | Version | License | Repository |");
  EXPECT_EQ(look[0], "| Package | Version | What to look at |");
  const std::size_t looked_at = look[2] == "| (none) | | |" ? 0 : look.size() - 2;
  EXPECT_NE(notices.find(std::format("\r\n{} packages make up this build; {} of them have a licence that needs a "
                                     "human look.\r\n",
                                     all.size() - 2, looked_at)),
            std::string_view::npos);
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
