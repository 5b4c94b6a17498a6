#include "tests/support/assets.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace sprelo::testing {
namespace {

TEST(SharedTestData, SkipsOnlyWithoutTheFolderAndFailsForAMissingFile) {
  const TempDir dir;
  std::filesystem::create_directories(dir.path() / "assets" / "models");
  write_file_bytes(dir.path() / "assets" / "models" / "here.bin", "weights");
  const struct {
    const char* what;
    std::filesystem::path folder;
    const char* relative;
    std::optional<bool> skip;
    std::string message;
  } cases[] = {
      {"the file is there", dir.path() / "assets", "models/here.bin", std::nullopt, ""},
      {"no data folder: a clone alone", dir.path() / "no-assets", "models/here.bin", true,
       "test data not found: " + (dir.path() / "no-assets").string()},
      {"no data folder given", "", "models/here.bin", true, "test data not found: "},
      {"the folder without the file", dir.path() / "assets", "models/renamed.bin", false,
       "test data file missing: " + (dir.path() / "assets" / "models/renamed.bin").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto missing = missing_asset(c.folder, c.relative);
    ASSERT_EQ(missing.has_value(), c.skip.has_value());
    if (!missing) continue;
    EXPECT_EQ(missing->skip, *c.skip);
    EXPECT_EQ(missing->message, c.message);
  }
}

}  // namespace
}  // namespace sprelo::testing
