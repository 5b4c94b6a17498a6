#include "core/store/file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/files.h"

namespace sprelo {
namespace {

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

TEST(StoreFile, ReadTellsAMissingFileFromAnUnreadableOne) {
  testing::TempDir dir;
  EXPECT_EQ(read_store_file(dir.path() / "store.json").value(), std::nullopt);
  testing::write_file_bytes(dir.path() / "store.json", "{}");
  EXPECT_EQ(read_store_file(dir.path() / "store.json").value(), "{}");
  EXPECT_EQ(read_store_file(dir.path()).error(), "Is a directory");
}

TEST(StoreFile, WriteCreatesAndReplacesWholeFilesAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  const auto path = dir.path() / "store.json";
  ASSERT_TRUE(write_store_file(path, "a much longer first version"));
  ASSERT_TRUE(write_store_file(path, "short"));
  EXPECT_EQ(testing::read_file_bytes(path), std::vector<std::uint8_t>({'s', 'h', 'o', 'r', 't'}));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"store.json"});
}

TEST(StoreFile, AFailedWriteReportsTheSystemErrorAndLeavesNothingBehind) {
  testing::TempDir dir;
  // A folder where the store should be: the rename over it fails.
  std::filesystem::create_directory(dir.path() / "store.json");
  EXPECT_EQ(write_store_file(dir.path() / "store.json", "{}").error(), "Is a directory");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"store.json"});
  // No folder at all: the temporary file cannot be created.
  EXPECT_EQ(write_store_file(dir.path() / "missing" / "store.json", "{}").error(), "No such file or directory");
}

TEST(StoreFile, AnUnparsableStoreIsKeptAsABadCopyReplacingAnOlderOne) {
  testing::TempDir dir;
  const auto path = dir.path() / "store.json";
  EXPECT_EQ(bad_copy_path(path), dir.path() / "store.json.bad");
  keep_bad_copy(path, "first damage");
  keep_bad_copy(path, "second");
  EXPECT_EQ(read_store_file(bad_copy_path(path)).value(), "second");
  keep_bad_copy(dir.path() / "missing" / "store.json", "x");  // a failure is ignored
}

}  // namespace
}  // namespace sprelo
