#pragma once
// Finds the shared test data (models, audio). Tests that need a file skip with
// a clear message when the data folder is not beside the repository.

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

namespace sprelo::testing {

inline std::filesystem::path asset_path(std::string_view relative) {
  return std::filesystem::path(SPRELO_ASSETS_DIR) / relative;
}

}  // namespace sprelo::testing

// Skips the current test when the named shared asset is absent.
#define SPRELO_REQUIRE_ASSET(relative)                                                   \
  do {                                                                                    \
    if (!std::filesystem::exists(::sprelo::testing::asset_path(relative))) {              \
      GTEST_SKIP() << "test data not found: " << ::sprelo::testing::asset_path(relative); \
    }                                                                                     \
  } while (false)
