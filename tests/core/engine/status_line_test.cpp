/*
 * Checks the status sentence that build_status_report writes for each readiness case: no speech
 * model, a model that cannot serve a chosen language, and ready. Every case is built by the input
 * helper, so one hotkey label runs through all expected sentences. The sentence follows the global
 * interface language, so each test sets that language first and the last test restores English.
 * status_model_kind tells the model kind from the file path, and status_report_json gives the
 * report as JSON.
 */
#include "core/engine/status_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/i18n/strings.h"

namespace sprelo {
namespace {

// Both no-model cases expect this same sentence, whatever their languages are.
constexpr std::string_view NEED_MODEL = "Sprelo needs its speech model before it can hear you. Download it here.";

// StatusInput is built in the order primary, secondary, hotkey label, model kind, with the hotkey
// fixed at "Left Ctrl".
StatusInput input(std::string primary, std::optional<std::string> secondary, std::optional<LanguageKind> model) {
  return {std::move(primary), std::move(secondary), "Left Ctrl", model};
}

// The cases show that a missing model is reported before any mismatch. With an English-only model,
// the first language that needs more is named, primary before secondary ("ur" wins over "es").
TEST(StatusLine, EachReadinessCaseInEnglish) {
  set_ui_language("en", {});
  const struct {
    StatusInput input;
    StatusReport expected;
  } cases[] = {
      {input("en", std::nullopt, std::nullopt), {std::string(NEED_MODEL), false, NextStep::DownloadModel}},
      {input("fr", "ur", std::nullopt), {std::string(NEED_MODEL), false, NextStep::DownloadModel}},
      {input("en", "fr", LanguageKind::EnglishOnly),
       {"Language and model don't match: French needs a multilingual model. Change the model here.", false,
        NextStep::ChangeModel}},
      {input("ur", "es", LanguageKind::EnglishOnly),
       {"Language and model don't match: Urdu needs a multilingual model. Change the model here.", false,
        NextStep::ChangeModel}},
      // A code outside the table is named as it is.
      {input("en", "xx", LanguageKind::EnglishOnly),
       {"Language and model don't match: xx needs a multilingual model. Change the model here.", false,
        NextStep::ChangeModel}},
      {input("en", std::nullopt, LanguageKind::EnglishOnly),
       {"All good! Hold Left Ctrl for English.", true, std::nullopt}},
      {input("fr", "ur", LanguageKind::Multilingual),
       {"All good! Hold Left Ctrl for French, Shift + Left Ctrl for Urdu.", true, std::nullopt}},
      {input("hi", std::nullopt, LanguageKind::Multilingual),
       {"All good! Hold Left Ctrl for Hindi.", true, std::nullopt}},
  };
  // The streamed text marks which case failed, with "-" for no secondary language.
  for (const auto& c : cases) {
    EXPECT_EQ(build_status_report(c.input), c.expected) << c.input.primary << " " << c.input.secondary.value_or("-");
  }
}

// The French sentence puts a no-break space before the colon, the same rule the French table tests
// enforce.
TEST(StatusLine, FollowsTheInterfaceLanguage) {
  set_ui_language("fr", {});
  EXPECT_EQ(build_status_report(input("en", "ur", LanguageKind::EnglishOnly)).sentence,
            "La langue et le mod\u00e8le ne vont pas ensemble\u00a0: pour dicter en ourdou, il faut un mod\u00e8le "
            "multilingue. Changez de mod\u00e8le ici.");

  // Right to left, the hotkey label is isolated at both of its places.
  set_ui_language("ar", {});
  EXPECT_EQ(build_status_report(input("fr", "ur", LanguageKind::Multilingual)).sentence,
            "\u0643\u0644 \u0634\u064a\u0621 \u062c\u0627\u0647\u0632! "
            "\u0627\u0636\u063a\u0637 \u0645\u0639 \u0627\u0644\u0627\u0633\u062a\u0645\u0631\u0627\u0631 \u0639\u0644\u0649 "
            "\u2066Left Ctrl\u2069 \u0644\u0644\u0625\u0645\u0644\u0627\u0621 \u0628\u0627\u0644\u0644\u063a\u0629 "
            "\u0627\u0644\u0641\u0631\u0646\u0633\u064a\u0629\u060c \u0648\u0639\u0644\u0649 Shift + "
            "\u2066Left Ctrl\u2069 \u0644\u0644\u0625\u0645\u0644\u0627\u0621 \u0628\u0627\u0644\u0644\u063a\u0629 "
            "\u0627\u0644\u0623\u0631\u062f\u064a\u0629.");
  // The interface language is global state, so English is put back for the tests that follow.
  set_ui_language("en", {});
}

// No file gives no kind. English-only comes from the ".en" part of the model's file name, not from
// the word "english" elsewhere in the path.
TEST(StatusLine, ModelStateFromTheFileThatWillLoad) {
  EXPECT_EQ(status_model_kind(std::nullopt), std::nullopt);
  EXPECT_EQ(status_model_kind(std::filesystem::path("models") / "ggml-base.en.bin"), LanguageKind::EnglishOnly);
  EXPECT_EQ(status_model_kind(std::filesystem::path("models") / "ggml-small.bin"), LanguageKind::Multilingual);
  EXPECT_EQ(status_model_kind(std::filesystem::path("/elsewhere/my-english.bin")), LanguageKind::Multilingual);
}

// Keys come in the order ready, sentence, fix. A missing next step gives null, ChangeModel gives
// "change_model", and quotes inside the sentence stay escaped.
TEST(StatusLine, JsonForm) {
  EXPECT_EQ(status_report_json({"All good! Hold F8 for English.", true, std::nullopt}),
            R"({"ready":true,"sentence":"All good! Hold F8 for English.","fix":null})");
  EXPECT_EQ(status_report_json({"Change \"it\"", false, NextStep::ChangeModel}),
            R"({"ready":false,"sentence":"Change \"it\"","fix":"change_model"})");
}

}  // namespace
}  // namespace sprelo
