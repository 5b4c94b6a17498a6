#include "core/store/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/files.h"
#include "tests/support/system_texts.h"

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
  EXPECT_EQ(read_store_file(dir.path()).error(), testing::FOLDER_IN_PLACE_OF_FILE);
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
  EXPECT_EQ(write_store_file(dir.path() / "store.json", "{}").error(), testing::FOLDER_IN_PLACE_OF_FILE);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"store.json"});
  // No folder at all: the temporary file cannot be created.
  EXPECT_EQ(write_store_file(dir.path() / "missing" / "store.json", "{}").error(), testing::MISSING_FOLDER);
}

TEST(StoreFile, AnUnparsableStoreIsKeptAsABadCopyReplacingAnOlderOne) {
  testing::TempDir dir;
  const auto path = dir.path() / "store.json";
  EXPECT_EQ(bad_copy_path(path), dir.path() / "store.json.bad");
  ASSERT_TRUE(keep_bad_copy(path, "first damage"));
  ASSERT_TRUE(keep_bad_copy(path, "second"));
  EXPECT_EQ(read_store_file(bad_copy_path(path)).value(), "second");
  EXPECT_EQ(keep_bad_copy(dir.path() / "missing" / "store.json", "x").error(), testing::MISSING_FOLDER);
}

TEST(StoreFile, ReadingTellsWhetherTheFileMayBeWrittenOver) {
  using Found = StoreRead<int>::Found;
  const auto parse = [](std::string_view bytes) -> std::expected<int, std::string> {
    if (bytes == "7") return 7;
    return std::unexpected(std::string("not seven"));
  };
  enum class At : std::uint8_t { Nothing, File, Folder, FileInPlaceOfItsFolder, FileAndFolderInPlaceOfItsCopy };
  const struct {
    At at;
    std::string bytes;
    Found found;
    int value;
    std::string error;
    std::optional<std::string> hold;
  } cases[] = {
      {At::Nothing, "", Found::Missing, 0, "", std::nullopt},
      {At::File, "7", Found::Parsed, 7, "", std::nullopt},
      {At::Folder, "", Found::Unreadable, 0, testing::FOLDER_IN_PLACE_OF_FILE, testing::FOLDER_IN_PLACE_OF_FILE},
#ifdef _WIN32
      // Windows finds no file behind a file that stands in for its folder.
      {At::FileInPlaceOfItsFolder, "", Found::Missing, 0, "", std::nullopt},
#else
      {At::FileInPlaceOfItsFolder, "", Found::Unreadable, 0, "Not a directory", std::nullopt},
#endif
      {At::File, "8", Found::Unparsable, 0, "not seven", std::nullopt},
      {At::FileAndFolderInPlaceOfItsCopy, "8", Found::Unparsable, 0, "not seven", testing::FOLDER_IN_PLACE_OF_FILE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    testing::TempDir dir;
    auto path = dir.path() / "store.json";
    switch (c.at) {
      case At::Nothing:
        break;
      case At::File:
        testing::write_file_bytes(path, c.bytes);
        break;
      case At::Folder:
        std::filesystem::create_directory(path);
        break;
      case At::FileInPlaceOfItsFolder:
        testing::write_file_bytes(dir.path() / "data", "");
        path = dir.path() / "data" / "store.json";
        break;
      case At::FileAndFolderInPlaceOfItsCopy:
        testing::write_file_bytes(path, c.bytes);
        std::filesystem::create_directories(bad_copy_path(path) / "inside");
        break;
    }
    const StoreRead<int> read = read_store<int>(path, parse);
    EXPECT_EQ(read.found, c.found);
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.hold, c.hold);
    if (c.at == At::File && c.found == Found::Unparsable) {
      EXPECT_EQ(read_store_file(bad_copy_path(path)).value(), c.bytes);
    }
  }
}

}  // namespace
}  // namespace sprelo
