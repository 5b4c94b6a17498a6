#pragma once
// Finds the shared test data (models, audio). A test that needs a file skips
// with a clear message when the data folder is not beside the repository (a
// clone alone), and fails naming the file when the folder is there without it
// (a renamed model must not pass as a skip).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sprelo::testing {

inline std::filesystem::path asset_path(std::string_view relative) {
  return std::filesystem::path(SPRELO_ASSETS_DIR) / relative;
}

// Why a test cannot have the file `relative` of the data folder: `skip` when
// the folder itself is absent, otherwise a failure; none when the file is there.
struct MissingAsset {
  bool skip;
  std::string message;
};

inline std::optional<MissingAsset> missing_asset(const std::filesystem::path& folder, std::string_view relative) {
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
    return MissingAsset{.skip = true, .message = "test data not found: " + folder.string()};
  }
  const auto file = folder / relative;
  if (std::filesystem::exists(file, error)) return std::nullopt;
  return MissingAsset{.skip = false, .message = "test data file missing: " + file.string()};
}

}  // namespace sprelo::testing

// Skips the current test when the shared data folder is absent, and fails it
// when the folder is there but the named file is not.
#define SPRELO_REQUIRE_ASSET(relative)                                                                        \
  do {                                                                                                        \
    if (const auto missing = ::sprelo::testing::missing_asset(SPRELO_ASSETS_DIR, relative); missing) {        \
      if (missing->skip) GTEST_SKIP() << missing->message;                                                    \
      FAIL() << missing->message;                                                                             \
    }                                                                                                         \
  } while (false)
