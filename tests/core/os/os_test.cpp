#include "core/os/os.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace sprelo {
namespace {

TEST(ProcessCpuTimes, GivesTheShortTimeThisTestProcessHasRun) {
  const auto elapsed = process_cpu_times();
  ASSERT_TRUE(elapsed.has_value());
  EXPECT_LT(elapsed->seconds, 600u);
  EXPECT_LT(elapsed->nanoseconds, 1'000'000'000u);
}

TEST(PackageIdentity, NoPackageOutsideWindows) {
  EXPECT_EQ(current_package_family_name(), std::nullopt);
  EXPECT_EQ(current_package_full_name(), std::nullopt);
}

TEST(EnvironmentPath, ReadsSetAndUnsetVariables) {
  ::setenv("SPRELO_TEST_VARIABLE", "/some/where", 1);
  EXPECT_EQ(environment_path("SPRELO_TEST_VARIABLE"), std::filesystem::path("/some/where"));
  ::unsetenv("SPRELO_TEST_VARIABLE");
  EXPECT_EQ(environment_path("SPRELO_TEST_VARIABLE"), std::nullopt);
}

TEST(FileOperations, ReadWriteAppendAndReplace) {
  testing::TempDir dir;
  const auto a = dir.path() / "a";
  const auto b = dir.path() / "b";

  EXPECT_EQ(read_file(a).error(), std::errc::no_such_file_or_directory);
  ASSERT_TRUE(write_new_file_flushed(a, "one"));
  EXPECT_EQ(write_new_file_flushed(a, "again").error(), std::errc::file_exists);
  EXPECT_EQ(read_file(a).value(), "one");

  ASSERT_TRUE(append_to_file(b, "x\n"));
  ASSERT_TRUE(append_to_file(b, "y\n"));
  EXPECT_EQ(read_file(b).value(), "x\ny\n");

  ASSERT_TRUE(replace_file(a, b));
  EXPECT_EQ(read_file(b).value(), "one");
  EXPECT_FALSE(std::filesystem::exists(a));

  EXPECT_EQ(read_file(dir.path()).error(), std::errc::is_a_directory);
  EXPECT_FALSE(append_to_file(dir.path(), "z"));
}

}  // namespace
}  // namespace sprelo
