#include "core/models/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

constexpr const char* EMPTY_DIGEST = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* ABC_DIGEST = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256, DigestsPiecesAsOneTextAndStartsAfreshAfterEachDigest) {
  Sha256 hasher;
  EXPECT_EQ(hasher.finish_hex(), EMPTY_DIGEST);
  hasher.update("abc");
  EXPECT_EQ(hasher.finish_hex(), ABC_DIGEST);
  hasher.update("a");
  hasher.update("");
  hasher.update("bc");
  EXPECT_EQ(hasher.finish_hex(), ABC_DIGEST);
  EXPECT_EQ(hasher.finish_hex(), EMPTY_DIGEST);
}

TEST(Sha256File, DigestsAFileLongerThanSeveralReadChunks) {
  testing::TempDir dir;
  const auto path = dir.path() / "model.bin";
  testing::write_file_bytes(path, std::string(3'000'000, 'a'));
  EXPECT_EQ(sha256_file(path).value(), "2a152c894398719c0570f83fac34ac03a0f6e8e474b995c2403aa5434f7b9dd4");

  testing::write_file_bytes(path, "");
  EXPECT_EQ(sha256_file(path).value(), EMPTY_DIGEST);
}

TEST(Sha256File, GivesTheSystemErrorForWhatCannotBeRead) {
  testing::TempDir dir;
  EXPECT_EQ(sha256_file(dir.path() / "missing.bin").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(sha256_file(dir.path()).error(), testing::FOLDER_IN_PLACE_OF_FILE_CODE);
}

}  // namespace
}  // namespace sprelo
