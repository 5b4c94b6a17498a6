#include "core/store/data_dir.h"

#include <gtest/gtest.h>

#include "tests/support/environment.h"

namespace sprelo {
namespace {

TEST(DataDir, FollowsThePackageIdentityAndTheEnvironment) {
  using std::filesystem::path;
  const struct {
    const char* what;
    std::optional<std::string> family;
    std::optional<path> local_app_data;
    path expected;
  } cases[] = {
      {"unset", std::nullopt, std::nullopt, "Sprelo"},
      {"empty", std::nullopt, path(), "Sprelo"},
      {"empty while packaged", "Sprelo_abc", path(), "Sprelo"},
      {"set", std::nullopt, path("/home/u/AppData/Local"), "/home/u/AppData/Local/Sprelo"},
      {"set, empty family", "", path("/l"), "/l/Sprelo"},
      {"packaged", "Sprelo_8wekyb3d8bbwe", path("/l"), "/l/Packages/Sprelo_8wekyb3d8bbwe/LocalState"},
  };
  for (const auto& c : cases) EXPECT_EQ(data_dir_from(c.family, c.local_app_data), c.expected) << c.what;
}

TEST(DataDir, ReadsLocalAppDataEachTime) {
  {
    testing::EnvironmentValue local("LOCALAPPDATA", "/tmp/local");
    EXPECT_EQ(data_dir(), std::filesystem::path("/tmp/local") / "Sprelo");
  }
  testing::EnvironmentValue unset("LOCALAPPDATA", nullptr);
  EXPECT_EQ(data_dir(), std::filesystem::path("Sprelo"));
}

TEST(PackageVersion, IsTheSecondFieldOfTheFullName) {
  EXPECT_EQ(package_version_from_full_name("Sprelo_1.4.2.0_x64__8wekyb3d8bbwe"), "1.4.2.0");
  EXPECT_EQ(package_version_from_full_name("Sprelo__x64"), std::nullopt);
  EXPECT_EQ(package_version_from_full_name("Sprelo"), std::nullopt);
  EXPECT_EQ(package_version_from_full_name(""), std::nullopt);
  EXPECT_EQ(package_version(), std::nullopt);
}

}  // namespace
}  // namespace sprelo
