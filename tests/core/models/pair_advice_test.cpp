#include "core/models/pair_advice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/i18n/strings.h"
#include "core/models/catalog.h"
#include "core/store/runtime_services.h"
#include "tests/support/files.h"
#include "tests/support/model_files.h"
#include "tests/support/office_pc.h"

namespace sprelo {
namespace {

using testing::install_catalog_model;
// On the office PC the multilingual recommendation is whisper-base, the
// English one whisper-base-en.
using testing::office_pc;

Settings pair(Language primary, std::optional<Language> secondary = std::nullopt,
              std::optional<std::string> pinned = std::nullopt) {
  Settings settings;
  settings.primary_language = primary;
  settings.secondary_language = secondary;
  settings.model = std::move(pinned);
  return settings;
}

const RunningModel ENGLISH_BASE_RUNNING{.multilingual = false, .file_name = "ggml-base.en.bin"};
const RunningModel SMALL_RUNNING{.multilingual = true, .file_name = "ggml-small.bin"};

TEST(PairAdvice, FixMessageAndButtonForEachSituation) {
  set_ui_language("en", {});
  testing::TempDir dir;
  const auto data = dir.path() / "data";
  const auto small_installed = dir.path() / "small";
  install_catalog_model(small_installed / "models", "whisper-small");
  const auto english_installed = dir.path() / "english";
  install_catalog_model(english_installed / "models", "whisper-base-en");
  const auto both_installed = dir.path() / "both";
  install_catalog_model(both_installed / "models", "whisper-small");
  install_catalog_model(both_installed / "models", "whisper-base-en");
  const auto shipped = dir.path() / "exe" / "models";
  install_catalog_model(shipped, "whisper-tiny");
  install_catalog_model(shipped, "whisper-base-en");
  const auto elsewhere_english = dir.path() / "elsewhere" / "ggml-base.en.bin";
  testing::make_file_of_size(elsewhere_english, 10);

  const struct {
    const char* name;
    Settings settings;
    std::filesystem::path data_dir;
    std::optional<RunningModel> running;
    bool with_shipped;
    PairFix fix;
    std::string message;
    std::optional<std::string> action;
    std::optional<std::string> select_first;
    std::optional<std::string> serving;
  } cases[] = {
      {"english, a model runs", pair(Language::English), data, SMALL_RUNNING, false, PairFix::Fine, "", std::nullopt,
       std::nullopt, std::nullopt},
      {"english, nothing anywhere", pair(Language::English), data, std::nullopt, false, PairFix::Download,
       "No speech model is on this PC yet, so the hotkey cannot dictate. Download ggml-base.en.bin below. When it "
       "finishes, Sprelo starts using it.",
       "Download ggml-base.en.bin (148 MB)", std::nullopt, std::nullopt},
      {"english, a model on disk", pair(Language::English), english_installed, std::nullopt, false, PairFix::Fine, "",
       std::nullopt, std::nullopt, "ggml-base.en.bin"},
      {"spanish, english-only runs, small on disk", pair(Language::Spanish), small_installed, ENGLISH_BASE_RUNNING,
       false, PairFix::Restart,
       "Sprelo is still using ggml-base.en.bin, which is English-only, so the hotkey refuses Spanish for now. "
       "ggml-small.bin is on this PC and serves Spanish. Restart Sprelo to start using it.",
       "Restart Sprelo now", std::nullopt, "ggml-small.bin"},
      {"spanish, the english-only pin is looked past", pair(Language::Spanish, std::nullopt, "ggml-base.en.bin"),
       both_installed, ENGLISH_BASE_RUNNING, false, PairFix::Restart,
       "Sprelo is still using ggml-base.en.bin, which is English-only, so the hotkey refuses Spanish for now. "
       "ggml-small.bin is on this PC and serves Spanish. Restart Sprelo to start using it.",
       "Restart Sprelo now", "whisper-small", "ggml-small.bin"},
      {"spanish, an unnamed english-only model runs", pair(Language::Spanish), small_installed,
       RunningModel{.multilingual = false, .file_name = std::nullopt}, false, PairFix::Restart,
       "Sprelo is still using an English-only model, which is English-only, so the hotkey refuses Spanish for now. "
       "ggml-small.bin is on this PC and serves Spanish. Restart Sprelo to start using it.",
       "Restart Sprelo now", std::nullopt, "ggml-small.bin"},
      {"spanish, english-only runs, nothing multilingual", pair(Language::Spanish), english_installed,
       ENGLISH_BASE_RUNNING, false, PairFix::Download,
       "ggml-base.en.bin is English-only, so it cannot type Spanish. Until a multilingual model is on this PC, the "
       "hotkey refuses Spanish and English keeps working. Download ggml-base.bin below. When it finishes, a Restart "
       "button appears here, and restarting switches Sprelo to it.",
       "Download ggml-base.bin (148 MB)", std::nullopt, std::nullopt},
      {"spanish and french, nothing anywhere", pair(Language::Spanish, Language::French), data, std::nullopt, false,
       PairFix::Download,
       "Spanish and French need a multilingual model, and none is on this PC yet. Download ggml-base.bin below. When "
       "it finishes, Sprelo starts using it.",
       "Download ggml-base.bin (148 MB)", std::nullopt, std::nullopt},
      {"english and urdu, nothing anywhere", pair(Language::English, Language::Urdu), data, std::nullopt, false,
       PairFix::Download,
       "Urdu needs a multilingual model, and none is on this PC yet. Download ggml-base.bin below. When it finishes, "
       "Sprelo starts using it.",
       "Download ggml-base.bin (148 MB)", std::nullopt, std::nullopt},
      {"spanish, a pin elsewhere naming the english-only file", pair(Language::Spanish, std::nullopt,
                                                                     elsewhere_english.string()),
       data, std::nullopt, false, PairFix::Download,
       "Spanish needs a multilingual model, and none is on this PC yet. Download ggml-base.bin below. When it "
       "finishes, Sprelo starts using it.",
       "Download ggml-base.bin (148 MB)", std::nullopt, std::nullopt},
      {"spanish, a multilingual model runs", pair(Language::Spanish), data, SMALL_RUNNING, false, PairFix::Fine, "",
       std::nullopt, std::nullopt, std::nullopt},
      {"spanish, nothing runs, small on disk", pair(Language::Spanish), small_installed, std::nullopt, false,
       PairFix::Fine, "", std::nullopt, std::nullopt, "ggml-small.bin"},
      {"spanish, a shipped model serves", pair(Language::Spanish), data, std::nullopt, true, PairFix::Fine, "",
       std::nullopt, std::nullopt, "ggml-tiny.bin"},
      {"english, the shipped english model serves", pair(Language::English), data, std::nullopt, true, PairFix::Fine,
       "", std::nullopt, std::nullopt, "ggml-base.en.bin"},
  };
  for (const auto& c : cases) {
    ModelEnvironment environment = office_pc(c.data_dir);
    environment.running = c.running;
    if (c.with_shipped) environment.shipped_models_dir = shipped;
    const std::expected<PairAdvice, std::string> advice = advise_pair(c.settings, environment);
    ASSERT_TRUE(advice.has_value()) << c.name;
    EXPECT_EQ(advice->fix, c.fix) << c.name;
    EXPECT_EQ(advice->message, c.message) << c.name;
    EXPECT_EQ(advice->action, c.action) << c.name;
    EXPECT_EQ(advice->select_first, c.select_first) << c.name;
    EXPECT_EQ(advice->serving, c.serving) << c.name;
  }
}

TEST(PairAdvice, LanguagesAndRecommendation) {
  set_ui_language("en", {});
  testing::TempDir dir;
  install_catalog_model(dir.path() / "models", "whisper-base");
  const auto advice = advise_pair(pair(Language::Urdu, Language::English), office_pc(dir.path()));
  ASSERT_TRUE(advice.has_value());
  EXPECT_EQ(advice->languages, (std::vector<Language>{Language::Urdu, Language::English}));
  EXPECT_EQ(advice->recommended,
            (Recommendation{.id = "whisper-base",
                            .file = "ggml-base.bin",
                            .bytes = 147'951'465,
                            .reason = "the most accurate model that still keeps dictation quick here",
                            .quality = "recommended for your machine",
                            .present = true}));
}

TEST(PairAdvice, PluralMessageInTheInterfaceLanguage) {
  testing::TempDir dir;
  set_ui_language("ar", {});
  const auto advice = advise_pair(pair(Language::Spanish, Language::French), office_pc(dir.path()));
  set_ui_language("en", {});
  ASSERT_TRUE(advice.has_value());
  EXPECT_EQ(advice->message,
            "تحتاج اللغتان الإسبانية والفرنسية إلى نموذج متعدد اللغات، ولا يوجد بعد أي نموذج من هذا النوع على هذا "
            "الحاسوب. نزّل ggml-base.bin أدناه. عند انتهاء التنزيل، سيبدأ Sprelo باستخدامه.");
  EXPECT_EQ(advice->action, "تنزيل ggml-base.bin (148 MB)");
}

TEST(PairAdvice, CommandTakesTheSavedPairOrTheOneTriedOut) {
  set_ui_language("en", {});
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "settings.json",
                            R"({"primary_language": "Spanish", "secondary_language": "French"})");
  const ModelEnvironment environment = office_pc(dir.path());

  const auto saved = get_pair_advice(environment, std::nullopt, std::nullopt);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->languages, (std::vector<Language>{Language::Spanish, Language::French}));
  const auto tried = get_pair_advice(environment, "English", std::nullopt);
  ASSERT_TRUE(tried.has_value());
  EXPECT_EQ(tried->languages, (std::vector<Language>{Language::English}));
  EXPECT_EQ(tried->recommended.id, "whisper-base-en");

  EXPECT_EQ(get_pair_advice(environment, "Bengali", std::nullopt),
            std::unexpected(std::string("Bengali is not a language Sprelo offers")));
  testing::write_file_bytes(dir.path() / "settings.json", "[");
  const auto broken = get_pair_advice(environment, "English", std::nullopt);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("settings: parse ")) << broken.error();
}

TEST(PairAdvice, RunningModelFromTheRuntimesRecord) {
  publish_loaded_model_info(std::nullopt);  // no engine has started: no model runs
  EXPECT_EQ(running_model(), std::nullopt);
  set_loaded_model_multilingual(true);
  publish_loaded_model_info(LoadedModelInfo{.file_name = "ggml-small.bin"});
  EXPECT_EQ(running_model(), (RunningModel{.multilingual = true, .file_name = "ggml-small.bin"}));
  set_loaded_model_multilingual(false);
  publish_loaded_model_info(LoadedModelInfo{.file_name = std::nullopt});
  EXPECT_EQ(running_model(), (RunningModel{.multilingual = false, .file_name = std::nullopt}));
  publish_loaded_model_info(std::nullopt);
}

TEST(PairAdvice, DownloadSizes) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {487'601'967, "488 MB"}, {147'951'465, "148 MB"},  {32'500'000, "33 MB"},       {32'499'999, "32 MB"},
      {999'999'999, "1000 MB"}, {1'000'000'000, "1.00 GB"}, {1'282'439'264, "1.28 GB"}, {2'497'280'640, "2.50 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_size_text(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace sprelo
