#include "core/models/resolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/model_files.h"

namespace sprelo {
namespace {

MachineProfile machine(std::uint32_t ram_mb, CpuClass cpu_class, bool gpu = false) {
  return {.total_ram_mb = ram_mb, .logical_cores = 8, .cpu_class = cpu_class, .gpu = gpu};
}

// 8 GB, no graphics hardware, an unmeasured processor.
const MachineProfile OFFICE_PC = machine(8192, CpuClass::NotMeasured);

std::vector<std::string_view> ids(const std::vector<const CatalogEntry*>& entries) {
  std::vector<std::string_view> list;
  for (const CatalogEntry* entry : entries) list.push_back(entry->id);
  return list;
}

Settings languages(Language primary, std::optional<Language> secondary = std::nullopt) {
  Settings settings;
  settings.primary_language = primary;
  settings.secondary_language = secondary;
  return settings;
}

// A model file with a few bytes: resolution looks only at existence.
void touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  testing::write_file_bytes(path, "model");
}

// A shipped copy of a catalog model, of its exact size.
void ship(const std::filesystem::path& folder, std::string_view id) {
  const CatalogEntry& entry = *catalog_entry(id);
  testing::make_file_of_size(folder / entry.file, entry.bytes);
}

TEST(AutoModelCandidates, TheMachinesLadderThenAFastOneThenFastMultilingual) {
  EXPECT_EQ(ids(auto_model_candidates(OFFICE_PC, false)),
            (std::vector<std::string_view>{"whisper-base-en", "whisper-small", "whisper-small-q5", "whisper-base",
                                           "whisper-base-q5", "whisper-tiny-q5"}));
  EXPECT_EQ(ids(auto_model_candidates(machine(16384, CpuClass::Mid), true)),
            (std::vector<std::string_view>{"whisper-base", "whisper-base-q5", "whisper-tiny-q5", "whisper-small",
                                           "whisper-small-q5"}));
  EXPECT_TRUE(auto_model_candidates(machine(4446, CpuClass::Slow), true).empty());
}

TEST(ResolveModel, APinnedModelThatExistsWinsElseAutoDecides) {
  testing::TempDir dir;
  const auto data = dir.path() / "data";
  const auto models = data / "models";
  touch(models / "ggml-base.en.bin");
  touch(models / "ggml-small.bin");
  touch(dir.path() / "elsewhere" / "my model.bin");

  const struct {
    std::optional<std::string> pinned;
    std::filesystem::path expected;
  } cases[] = {
      {std::nullopt, models / "ggml-base.en.bin"},
      {"ggml-small.bin", models / "ggml-small.bin"},
      {"ggml-medium-q5_0.bin", models / "ggml-base.en.bin"},
      {(dir.path() / "elsewhere" / "my model.bin").string(), dir.path() / "elsewhere" / "my model.bin"},
      {(dir.path() / "elsewhere" / "gone.bin").string(), models / "ggml-base.en.bin"},
      {"", models / "ggml-base.en.bin"},  // an empty pin does not name the models folder itself
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.model = c.pinned;
    EXPECT_EQ(find_installed_model(settings, data, OFFICE_PC, false), c.expected) << c.pinned.value_or("Auto");
    EXPECT_EQ(resolve_model_with(settings, data, OFFICE_PC, std::nullopt), c.expected) << c.pinned.value_or("Auto");
  }
}

TEST(ResolveModel, EnglishFallsBackToAMultilingualModel) {
  testing::TempDir dir;
  touch(dir.path() / "models" / "ggml-base.bin");
  EXPECT_EQ(resolve_model_with(languages(Language::English), dir.path(), OFFICE_PC, std::nullopt),
            dir.path() / "models" / "ggml-base.bin");
}

TEST(ResolveModel, AnEnglishOnlyModelNeverServesOtherLanguages) {
  testing::TempDir dir;
  touch(dir.path() / "models" / "ggml-base.en.bin");
  EXPECT_EQ(resolve_model_with(languages(Language::English, Language::Urdu), dir.path(), OFFICE_PC, std::nullopt),
            std::nullopt);
  touch(dir.path() / "models" / "ggml-tiny-q5_1.bin");
  EXPECT_EQ(resolve_model_with(languages(Language::Urdu), dir.path(), OFFICE_PC, std::nullopt),
            dir.path() / "models" / "ggml-tiny-q5_1.bin");
}

TEST(ResolveModel, ShippedModelsServeOnlyWhenTheDataDirectoryHasNone) {
  testing::TempDir dir;
  const auto data = dir.path() / "data";
  const auto shipped = dir.path() / "program" / "models";
  ship(shipped, "whisper-base-en");
  ship(shipped, "whisper-tiny");
  testing::make_file_of_size(shipped / "ggml-base.bin", catalog_entry("whisper-base")->bytes - 1);

  EXPECT_EQ(resolve_model_with(languages(Language::English), data, OFFICE_PC, shipped), shipped / "ggml-base.en.bin");
  EXPECT_EQ(resolve_model_with(languages(Language::Spanish), data, OFFICE_PC, shipped), shipped / "ggml-tiny.bin");

  touch(data / "models" / "ggml-base-q5_1.bin");
  EXPECT_EQ(resolve_model_with(languages(Language::Spanish), data, OFFICE_PC, shipped),
            data / "models" / "ggml-base-q5_1.bin");
  EXPECT_EQ(resolve_model_with(languages(Language::Spanish), dir.path() / "empty", OFFICE_PC,
                               dir.path() / "empty" / "shipped"),
            std::nullopt);
}

TEST(BestInstalledModel, LargestOfTheNeededKind) {
  testing::TempDir dir;
  EXPECT_EQ(best_installed_model(dir.path(), false), nullptr);
  ship(dir.path(), "whisper-tiny");
  ship(dir.path(), "whisper-base-q5");
  EXPECT_EQ(best_installed_model(dir.path(), false)->id, "whisper-tiny");  // no English-only model
  EXPECT_EQ(best_installed_model(dir.path(), true)->id, "whisper-tiny");
  ship(dir.path(), "whisper-base-en");
  ship(dir.path(), "whisper-small-q5");
  EXPECT_EQ(best_installed_model(dir.path(), false)->id, "whisper-base-en");
  EXPECT_EQ(best_installed_model(dir.path(), true)->id, "whisper-small-q5");
}

TEST(ShippedModelsDir, TheModelsFolderBesideTheExecutable) {
  testing::TempDir dir;
  const auto executable = dir.path() / "Sprelo.exe";
  EXPECT_EQ(shipped_models_dir_beside(std::nullopt), std::nullopt);
  EXPECT_EQ(shipped_models_dir_beside(executable), std::nullopt);
  testing::write_file_bytes(dir.path() / "models", "not a folder");
  EXPECT_EQ(shipped_models_dir_beside(executable), std::nullopt);
  std::filesystem::remove(dir.path() / "models");
  std::filesystem::create_directory(dir.path() / "models");
  EXPECT_EQ(shipped_models_dir_beside(executable), dir.path() / "models");
}

TEST(ResolveModelToLoad, UsesThisMachineAndFindsAPinnedPath) {
  testing::TempDir dir;
  touch(dir.path() / "pinned.bin");
  Settings settings;
  settings.model = (dir.path() / "pinned.bin").string();
  EXPECT_EQ(resolve_model_to_load(settings, dir.path() / "data"), dir.path() / "pinned.bin");
}

TEST(FirstMultilingualModelFile, WalksOnFromWhereItStoppedAndCollectsEveryMatch) {
  testing::TempDir dir;
  for (const char* file : {"ggml-base.en.bin", "ggml-tiny.bin", "ggml-small.bin"}) touch(dir.path() / file);
  const std::vector<const CatalogEntry*> entries = {
      catalog_entry("whisper-base-en"), catalog_entry("whisper-tiny"), catalog_entry("whisper-base"),
      catalog_entry("whisper-small"), catalog_entry("qwen3-1.7b-q4")};
  std::size_t position = 0;
  EXPECT_EQ(first_multilingual_model_file(dir.path(), entries, position), dir.path() / "ggml-tiny.bin");
  EXPECT_EQ(position, 2u);
  EXPECT_EQ(first_multilingual_model_file(dir.path(), entries, position), dir.path() / "ggml-small.bin");
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(first_multilingual_model_file(dir.path(), entries, position), std::nullopt);
  EXPECT_EQ(position, 5u);

  EXPECT_EQ(collect_model_paths(dir.path(), entries),
            (std::vector<std::filesystem::path>{dir.path() / "ggml-tiny.bin", dir.path() / "ggml-small.bin"}));
  EXPECT_TRUE(collect_model_paths(dir.path() / "missing", entries).empty());
}

}  // namespace
}  // namespace sprelo
