#include "core/models/installed.h"

#include <gtest/gtest.h>

#include <expected>
#include <format>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/model_files.h"
#include "tests/support/store_faults.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

std::string read_text(const std::filesystem::path& path) {
  const auto bytes = testing::read_file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

const CatalogEntry& entry(std::string_view id) { return *catalog_entry(id); }

TEST(InstalledManifest, SavesLinesInIdOrderAndLoadsThemBack) {
  testing::TempDir dir;
  const auto models = dir.path() / "data" / "models";
  Installed record;
  record_installed_model(record, entry("whisper-tiny"));
  record_installed_model(record, entry("whisper-base"));
  record_installed_model(record, entry("whisper-base"));
  ASSERT_EQ(record.models.size(), 2u);

  ASSERT_TRUE(save_installed_manifest(record, models));
  EXPECT_EQ(read_text(models / "installed.json"),
            "{\n"
            "  \"models\": {\n"
            "    \"whisper-base\": {\n"
            "      \"id\": \"whisper-base\",\n"
            "      \"file\": \"ggml-base.bin\",\n"
            "      \"sha256\": \"60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe\",\n"
            "      \"bytes\": 147951465\n"
            "    },\n"
            "    \"whisper-tiny\": {\n"
            "      \"id\": \"whisper-tiny\",\n"
            "      \"file\": \"ggml-tiny.bin\",\n"
            "      \"sha256\": \"be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21\",\n"
            "      \"bytes\": 77691713\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(load_installed_manifest(models), record);

  ASSERT_TRUE(save_installed_manifest(Installed{}, models));
  EXPECT_EQ(read_text(models / "installed.json"), "{\n  \"models\": {}\n}");
}

TEST(InstalledManifest, ReadsLeniently) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "installed.json", R"({
    "version": 3,
    "models": {
      "whisper-tiny": ["whisper-tiny", "ggml-tiny.bin", "abc", 5],
      "whisper-base": {"bytes": 7, "note": null, "sha256": "def", "file": "ggml-base.bin", "id": "whisper-base"}
    }
  })");
  const Installed record = load_installed_manifest(dir.path());
  ASSERT_EQ(record.models.size(), 2u);
  EXPECT_EQ(record.models.at("whisper-tiny"), (InstalledModel{"whisper-tiny", "ggml-tiny.bin", "abc", 5}));
  EXPECT_EQ(record.models.at("whisper-base"), (InstalledModel{"whisper-base", "ggml-base.bin", "def", 7}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "installed.json.bad"));
}

TEST(InstalledManifest, ARecordThatCannotBeUsedLoadsEmptyAndIsKeptAsBad) {
  const std::string line = R"("whisper-tiny": {"id": "whisper-tiny", "file": "ggml-tiny.bin", "sha256": "abc", )";
  const std::string faulty[] = {
      "",
      "{}",
      "[]",
      R"({"models": []})",
      R"({"models": null})",
      R"({"models": {}, "models": {}})",
      "{\"models\": {" + line + "\"bytes\": 5},}",
      "{\"models\": {" + line + "\"bytes\": \"5\"}}}",
      "{\"models\": {" + line + "\"bytes\": -5}}}",
      R"({"models": {"whisper-tiny": {"id": "whisper-tiny", "file": "ggml-tiny.bin", "bytes": 5}}})",
      R"({"models": {"whisper-tiny": ["whisper-tiny", "ggml-tiny.bin", "abc"]}})",
      R"({"models": {"whisper-tiny": ["whisper-tiny", "ggml-tiny.bin", "abc", 5, 6]}})",
  };
  for (const std::string& bytes : faulty) {
    testing::TempDir dir;
    testing::write_file_bytes(dir.path() / "installed.json", bytes);
    EXPECT_TRUE(load_installed_manifest(dir.path()).models.empty()) << bytes;
    EXPECT_EQ(read_text(dir.path() / "installed.json.bad"), bytes);
  }

  testing::TempDir dir;
  EXPECT_TRUE(load_installed_manifest(dir.path()).models.empty());
  EXPECT_TRUE(load_installed_manifest(dir.path() / "missing").models.empty());
  std::filesystem::create_directory(dir.path() / "installed.json");
  EXPECT_TRUE(load_installed_manifest(dir.path()).models.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "installed.json.bad"));
}

TEST(InstalledManifest, SaveFailuresAreSttErrors) {
  testing::TempDir dir;
  Installed record;
  record_installed_model(record, entry("whisper-tiny"));

  testing::write_file_bytes(dir.path() / "file", "x");
  auto saved = save_installed_manifest(record, dir.path() / "file" / "models");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind(), EngineError::Kind::Stt);
  EXPECT_EQ(saved.error().text(), "models dir: Not a directory");

  std::filesystem::create_directories(dir.path() / "models" / "installed.json");
  saved = save_installed_manifest(record, dir.path() / "models");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind(), EngineError::Kind::Stt);
  EXPECT_EQ(saved.error().text(), "manifest write: " + testing::FOLDER_IN_PLACE_OF_FILE);
}

TEST(InstalledManifest, TwoUpdatesFinishingTogetherBothKeepTheirLines) {
  testing::TempDir dir;
  const auto add = [&](std::string_view id) {
    return update_installed_manifest(dir.path(), [&](Installed& record) { record_installed_model(record, entry(id)); });
  };
  for (int round = 0; round < 40; ++round) {
    std::filesystem::remove(dir.path() / "installed.json");
    std::latch start_together(2);
    std::expected<void, EngineError> tiny;
    std::thread other([&] {
      start_together.arrive_and_wait();
      tiny = add("whisper-tiny");
    });
    start_together.arrive_and_wait();
    const auto base = add("whisper-base");
    other.join();
    ASSERT_TRUE(tiny.has_value() && base.has_value());
    ASSERT_EQ(load_installed_manifest(dir.path()).models.size(), 2u) << "round " << round;
  }
}

TEST(InstalledManifest, AnUpdateLeavesARecordItCannotTakeInAsItIs) {
  for (const testing::StoreFault fault : testing::STORE_FAULTS) {
    testing::FaultyStoreFolder folder(fault, "installed.json");
    if (folder.skip_reason()) GTEST_SKIP() << *folder.skip_reason();
    bool changed = false;
    EXPECT_EQ(update_installed_manifest(folder.folder(), [&](Installed&) { changed = true; }),
              std::unexpected(EngineError::stt(std::format("manifest write: {}", folder.error()))));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(folder.left_as_it_was()) << folder.error();
  }
}

TEST(ModelIntegrity, QuickBySizeAndDeepByDigest) {
  testing::TempDir dir;
  const CatalogEntry model{.id = "test",
                           .file = "model.bin",
                           .sha256 = "2b2eb6f423932d62cafb015658d50a64d33e96e66fc9ec182172df817971e6f4",
                           .repo = "",
                           .bytes = 11,
                           .mem_mb = 0,
                           .model_class = ModelClass::Tiny,
                           .language_kind = LanguageKind::Multilingual,
                           .kind = ModelKind::Speech};
  const auto path = dir.path() / "model.bin";
  const struct {
    std::string_view contents;  // "missing": no file
    Integrity quick;
    Integrity deep;
  } cases[] = {
      {"missing", Integrity::Missing, Integrity::Missing},
      {"hello model", Integrity::Ok, Integrity::Ok},
      {"hello modem", Integrity::Ok, Integrity::ChecksumMismatch},
      {"hello mode", Integrity::Partial, Integrity::Partial},
      {"", Integrity::Partial, Integrity::Partial},
      {"hello models", Integrity::ChecksumMismatch, Integrity::ChecksumMismatch},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(path);
    if (c.contents != "missing") testing::write_file_bytes(path, std::string(c.contents));
    EXPECT_EQ(model_integrity(dir.path(), model, false), c.quick) << c.contents;
    EXPECT_EQ(model_integrity(dir.path(), model, true), c.deep) << c.contents;
  }

  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(model_integrity(dir.path(), model, true), Integrity::Missing);
}

TEST(ModelIntegrity, CatalogSizedFilesOneByteOffEitherWay) {
  testing::TempDir dir;
  const CatalogEntry& tiny = entry("whisper-tiny-q5");
  testing::make_file_of_size(dir.path() / tiny.file, tiny.bytes - 1);
  EXPECT_EQ(model_integrity(dir.path(), tiny, false), Integrity::Partial);
  testing::make_file_of_size(dir.path() / tiny.file, tiny.bytes + 1);
  EXPECT_EQ(model_integrity(dir.path(), tiny, false), Integrity::ChecksumMismatch);
  EXPECT_EQ(model_integrity(dir.path(), tiny, true), Integrity::ChecksumMismatch);
  testing::make_file_of_size(dir.path() / tiny.file, tiny.bytes);
  EXPECT_EQ(model_integrity(dir.path(), tiny, false), Integrity::Ok);
  EXPECT_EQ(model_integrity(dir.path(), tiny, true), Integrity::ChecksumMismatch);  // zeros, not the model
}

TEST(ModelIntegrity, Names) {
  EXPECT_EQ(integrity_name(Integrity::Ok), "Ok");
  EXPECT_EQ(integrity_name(Integrity::Missing), "Missing");
  EXPECT_EQ(integrity_name(Integrity::Partial), "Partial");
  EXPECT_EQ(integrity_name(Integrity::ChecksumMismatch), "ChecksumMismatch");
}

TEST(InstalledCatalogEntries, SpeechModelsOfExactSizeInCatalogOrder) {
  testing::TempDir dir;
  for (std::string_view id : {"whisper-small", "whisper-base-en", "qwen3-1.7b-q4"}) {
    testing::make_file_of_size(dir.path() / entry(id).file, entry(id).bytes);
  }
  testing::make_file_of_size(dir.path() / entry("whisper-tiny").file, entry("whisper-tiny").bytes - 1);
  std::vector<std::string_view> ids;
  for (const CatalogEntry* found : installed_catalog_entries(dir.path())) ids.push_back(found->id);
  EXPECT_EQ(ids, (std::vector<std::string_view>{"whisper-base-en", "whisper-small"}));
  EXPECT_TRUE(installed_catalog_entries(dir.path() / "missing").empty());
}

}  // namespace
}  // namespace sprelo
