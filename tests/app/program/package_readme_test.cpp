// The package's README gives the disk and memory the catalog's models take,
// in the size words the program itself shows, so a changed model cannot
// leave the README behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <format>
#include <ranges>
#include <string>
#include <string_view>

#include "core/byo/local_llm.h"
#include "core/models/catalog.h"
#include "core/models/pair_advice.h"

namespace sprelo {
namespace {

constexpr char README[] = {
#embed "../../../app/program/package_readme.txt"
};

// The text with every run of blanks and line breaks made one space.
std::string one_spaced(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

std::string size_of_mb(std::uint32_t mb) { return download_size_text(std::uint64_t{mb} * 1'000'000); }

TEST(PackageReadme, GivesTheDiskAndMemoryTheModelsTake) {
  const std::string readme = one_spaced({README, sizeof README});
  auto speech = MODEL_CATALOG | std::views::filter(&CatalogEntry::is_speech);
  const auto [smallest, largest] = std::ranges::minmax(speech | std::views::transform(&CatalogEntry::bytes));
  const auto [least, most] = std::ranges::minmax(speech | std::views::transform(&CatalogEntry::mem_mb));
  const std::string disk = std::format("{} to {} of disk", download_size_text(smallest), download_size_text(largest));
  const std::string memory = std::format("{} to {} of memory", size_of_mb(least), size_of_mb(most));
  EXPECT_NE(readme.find(disk), std::string::npos) << disk;
  EXPECT_NE(readme.find(memory), std::string::npos) << memory;

  const auto cleanup = std::ranges::find(MODEL_CATALOG, LOCAL_LLM_MODEL_FILE, &CatalogEntry::file);
  ASSERT_NE(cleanup, MODEL_CATALOG.end());
  const std::string smart_fix = std::format("Smart-fix the local clean-up model, downloaded only when you choose it: {} "
                                            "of disk and {} of memory",
                                            download_size_text(cleanup->bytes), size_of_mb(cleanup->mem_mb));
  EXPECT_NE(readme.find(smart_fix), std::string::npos) << smart_fix;
}

}  // namespace
}  // namespace sprelo
