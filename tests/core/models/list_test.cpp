#include "core/models/list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/models/json.h"
#include "core/store/settings_file.h"
#include "tests/support/files.h"
#include "tests/support/model_files.h"

namespace sprelo {
namespace {

using testing::install_catalog_model;

// No graphics backend, 8 processors, `ram_mb` of memory, nothing running.
ModelEnvironment machine(const std::filesystem::path& data_dir, std::uint64_t ram_mb = 8192,
                         std::optional<std::filesystem::path> shipped = std::nullopt) {
  return {.data_dir = data_dir,
          .machine = {.installed_memory_kb = ram_mb * 1024, .logical_processors = 8},
          .observed_gpu = {ObservedGpuBackend::Kind::NoneFound, ""},
          .shipped_models_dir = std::move(shipped),
          .running = std::nullopt};
}

void save(const std::filesystem::path& data_dir, Language primary, std::optional<Language> secondary,
          std::optional<std::string> model = std::nullopt) {
  Settings settings;
  settings.primary_language = primary;
  settings.secondary_language = secondary;
  settings.model = std::move(model);
  ASSERT_TRUE(write_settings(settings, data_dir));
}

const ModelRow& row(const std::vector<ModelRow>& rows, std::string_view id) {
  for (const ModelRow& each : rows) {
    if (each.id == id) return each;
  }
  throw std::out_of_range(std::string(id));
}

TEST(ResolveLanguagePair, ReplacesTheSavedPairOrExplainsWhyNot) {
  Settings saved;
  saved.primary_language = Language::Urdu;
  saved.secondary_language = Language::English;
  const struct {
    std::optional<std::string> primary;
    std::optional<std::string> secondary;
    std::optional<Language> expected_primary;  // none: an error
    std::optional<Language> expected_secondary;
    std::string error;
  } cases[] = {
      {std::nullopt, "French", Language::Urdu, Language::English, ""},
      {"Spanish", std::nullopt, Language::Spanish, std::nullopt, ""},
      {"Spanish", "", Language::Spanish, std::nullopt, ""},
      {"Arabic", "English", Language::Arabic, Language::English, ""},
      {"Bengali", std::nullopt, std::nullopt, std::nullopt, "Bengali is not a language Sprelo offers"},
      {"spanish", std::nullopt, std::nullopt, std::nullopt, "unknown language: spanish"},
      {"English", "Klingon", std::nullopt, std::nullopt, "unknown language: Klingon"},
      {"English", "Bengali", std::nullopt, std::nullopt, "Bengali is not a language Sprelo offers"},
      {"French", "French", std::nullopt, std::nullopt, "French cannot be in both slots"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.primary.value_or("no primary") + " / " + c.secondary.value_or("no secondary"));
    const auto pair = resolve_language_pair(saved, c.primary, c.secondary);
    if (!c.expected_primary) {
      EXPECT_EQ(pair, std::unexpected(c.error));
      continue;
    }
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(pair->primary_language, *c.expected_primary);
    EXPECT_EQ(pair->secondary_language, c.expected_secondary);
    Settings rest = *pair;
    rest.primary_language = saved.primary_language;
    rest.secondary_language = saved.secondary_language;
    EXPECT_EQ(rest, saved);  // nothing else changes
  }
}

TEST(ListModels, OneRowPerSpeechModelWithItsStateAndWhyAutoWouldOrWouldNotUseIt) {
  testing::TempDir dir;
  const auto shipped = dir.path() / "program" / "models";
  save(dir.path(), Language::English, Language::Urdu);
  install_catalog_model(dir.path() / "models", "whisper-base-q5");
  install_catalog_model(dir.path() / "models", "whisper-small", -1);
  install_catalog_model(shipped, "whisper-tiny");

  // Spanish alone, tried out in place of the saved pair, on 8 GB without graphics hardware.
  const auto rows = list_models(machine(dir.path(), 8192, shipped), "Spanish", std::nullopt);

  ASSERT_TRUE(rows.has_value());
  const struct {
    std::string_view id;
    ModelFit fit;
    Integrity integrity;
    bool own_pick;
    bool bundled;
  } expected[] = {
      {"whisper-base-en", ModelFit::WrongLanguage, Integrity::Missing, false, false},
      {"whisper-tiny", ModelFit::SlowHere, Integrity::Missing, false, true},
      {"whisper-tiny-q5", ModelFit::Ladder, Integrity::Missing, true, false},
      {"whisper-base", ModelFit::Ladder, Integrity::Missing, true, false},
      {"whisper-base-q5", ModelFit::Auto, Integrity::Ok, true, false},
      {"whisper-small", ModelFit::SlowHere, Integrity::Partial, true, false},
      {"whisper-small-q5", ModelFit::SlowHere, Integrity::Missing, true, false},
      {"whisper-medium-q5", ModelFit::SlowHere, Integrity::Missing, false, false},
      {"whisper-large-v3-turbo-q5", ModelFit::NeedsGpu, Integrity::Missing, false, false},
  };
  ASSERT_EQ(rows->size(), std::size(expected));
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const ModelRow& got = (*rows)[i];
    SCOPED_TRACE(got.id);
    EXPECT_EQ(got.id, expected[i].id);
    EXPECT_EQ(got.fit, expected[i].fit);
    EXPECT_EQ(got.integrity, expected[i].integrity);
    EXPECT_EQ(got.own_pick, expected[i].own_pick);
    EXPECT_EQ(got.bundled, expected[i].bundled);
    EXPECT_FALSE(got.selected);
    EXPECT_EQ(got.accuracy.size(), 1u);
    EXPECT_EQ(got.next_step.size(), 1u);
  }
  const ModelRow& english_only = row(*rows, "whisper-base-en");
  EXPECT_EQ(english_only.accuracy,
            std::vector<std::string>{"Spanish: this model cannot type it at all, because it is English-only."});
  EXPECT_EQ(english_only.next_step, std::vector<std::string>{"Spanish: choose a model marked All languages."});
  EXPECT_EQ(english_only.file, "ggml-base.en.bin");
  EXPECT_EQ(english_only.bytes, 147'964'211u);
  EXPECT_EQ(english_only.model_class, ModelClass::Base);
  EXPECT_FALSE(english_only.multilingual);
}

TEST(ListModels, TheSavedLanguagesWhenNoneAreGiven) {
  testing::TempDir dir;
  save(dir.path(), Language::English, Language::Urdu);

  const auto rows = list_models(machine(dir.path()), std::nullopt, "French");

  ASSERT_TRUE(rows.has_value());
  const ModelRow& small = row(*rows, "whisper-small");
  EXPECT_EQ(small.accuracy.size(), 2u);
  EXPECT_EQ(small.accuracy[1],
            "Urdu: rough on this model, about 34 to 44% word error rate (measured on our own dictation recordings). "
            "A larger model or your own cloud endpoint is recommended.");
  const ModelRow& english_only = row(*rows, "whisper-base-en");
  EXPECT_EQ(english_only.accuracy[0],
            "English: strong on this model, about 12% word error rate (measured on read speech; expect a little "
            "worse when dictating).");
  EXPECT_EQ(english_only.accuracy[1], "Urdu: this model cannot type it at all, because it is English-only.");
}

TEST(ListModels, APinnedModelOnDiskIsTheOneAutoLoads) {
  testing::TempDir dir;
  save(dir.path(), Language::English, std::nullopt, "ggml-small.bin");
  install_catalog_model(dir.path() / "models", "whisper-small");

  const auto rows = list_models(machine(dir.path()), std::nullopt, std::nullopt);

  ASSERT_TRUE(rows.has_value());
  for (const ModelRow& each : *rows) {
    SCOPED_TRACE(each.id);
    EXPECT_EQ(each.selected, each.id == "whisper-small");
    if (each.id == "whisper-small") {
      EXPECT_EQ(each.fit, ModelFit::Auto);
    }
  }
  // English on this machine: only the English-only model is on the ladder.
  EXPECT_EQ(row(*rows, "whisper-base-en").fit, ModelFit::Ladder);
}

TEST(ListModels, OnAMachineBelowTheMemoryFloorEveryModelIsTooBig) {
  testing::TempDir dir;
  save(dir.path(), Language::Spanish, std::nullopt);

  const auto rows = list_models(machine(dir.path(), 4446), std::nullopt, std::nullopt);

  ASSERT_TRUE(rows.has_value());
  for (const ModelRow& each : *rows) {
    SCOPED_TRACE(each.id);
    EXPECT_EQ(each.fit, each.multilingual ? ModelFit::TooBig : ModelFit::WrongLanguage);
    EXPECT_FALSE(each.own_pick);
  }
}

TEST(ListModels, FailsWithTheSettingsOrLanguageError) {
  testing::TempDir dir;
  save(dir.path(), Language::English, std::nullopt);
  EXPECT_EQ(list_models(machine(dir.path()), "Bengali", std::nullopt),
            std::unexpected(std::string("Bengali is not a language Sprelo offers")));

  testing::TempDir unreadable;
  std::filesystem::create_directories(unreadable.path() / "settings.json");
  const auto rows = list_models(machine(unreadable.path()), std::nullopt, std::nullopt);
  ASSERT_FALSE(rows.has_value());
  EXPECT_TRUE(rows.error().starts_with("settings: ")) << rows.error();
}

TEST(ModelRowsJson, KeysInOrderWithTheFitReason) {
  const ModelRow row{.id = "whisper-tiny",
                     .file = "ggml-tiny.bin",
                     .bytes = 77'691'713,
                     .model_class = ModelClass::Tiny,
                     .multilingual = true,
                     .integrity = Integrity::Partial,
                     .selected = false,
                     .accuracy = {"a"},
                     .next_step = {"b", "c"},
                     .fit = ModelFit::TooBig,
                     .own_pick = true,
                     .bundled = false};
  EXPECT_EQ(model_rows_json(std::vector<ModelRow>{row}),
            R"([{"id":"whisper-tiny","file":"ggml-tiny.bin","bytes":77691713,"class":"Tiny","multilingual":true,)"
            R"("integrity":"Partial","selected":false,"accuracy":["a"],"next_step":["b","c"],"fit":"too-big",)"
            R"("fit_reason":"needs more memory than this machine can give a speech model","own_pick":true,)"
            R"("bundled":false}])");
  EXPECT_EQ(model_rows_json({}), "[]");
}

}  // namespace
}  // namespace sprelo
