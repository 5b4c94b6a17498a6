/*
 * Checks the mapping from each engine error to its English explanation and to the short notice
 * shown to the user, first with the built-in English texts and then with a table whose texts are
 * their own keys, so each lookup shows which key it used. Some errors have no notice at all. The
 * needs-model notice fills in the language's name from the interface table, and the fixed notices
 * and cleanup stage names are checked the same way. install_ui_table changes process-wide state,
 * so the English checks in each test run before it.
 */
#include "core/base/outcomes.h"

#include <gtest/gtest.h>

#include "core/i18n/strings.h"

namespace sprelo {
namespace {

// One row: the error, its fmt_engine_error text, the notice key expected under the keys-as-texts
// table, and the English notice; nullopt in both notice fields means no notice is shown.
struct Outcome {
  EngineError error;
  std::string explanation;
  std::optional<std::string> key;
  std::optional<std::string> english;
};

// The flag of nothing_heard picks filler words over no words at all, and the flag of no_speech
// picks a silent microphone over sound that held no speech.
std::vector<Outcome> outcome_table() {
  return {
      {EngineError::not_implemented("voice notes"), "not implemented yet: voice notes", "notice.failed",
       "Dictation failed, nothing inserted"},
      {EngineError::audio("device lost"), "audio: device lost", "notice.audio", "Microphone problem, nothing inserted"},
      {EngineError::stt("decode failed"), "stt: decode failed", "notice.stt", "Transcription failed, nothing inserted"},
      {EngineError::settings("read x: denied"), "settings: read x: denied", "notice.failed",
       "Dictation failed, nothing inserted"},
      {EngineError::too_short(), "capture too short, skipped", std::nullopt, std::nullopt},
      {EngineError::wrong_language(),
       "could not transcribe that in your selected language, so nothing was inserted; try again, or pick the "
       "language for this dictation",
       "notice.implausible", "Could not transcribe that"},
      {EngineError::history("write: disk full"), "history: write: disk full", std::nullopt, std::nullopt},
      {EngineError::nothing_heard(true), "the recording held nothing but filler words, so there was nothing to insert",
       "notice.only_filler", "Only filler words, nothing inserted"},
      {EngineError::nothing_heard(false),
       "the recording produced no words, which usually means the microphone is muted or another application has it",
       "notice.nothing_heard", "Nothing was heard, check your mic"},
      {EngineError::no_speech(true),
       "the microphone delivered no sound at all for the whole recording, which means it is muted or another "
       "application has taken it",
       "notice.muted", "Microphone is muted, nothing heard"},
      {EngineError::no_speech(false),
       "the microphone was sending sound the whole time and none of it was speech, so nothing was inserted; if you "
       "were speaking, check that Windows is listening to the microphone you spoke into",
       "notice.no_speech", "No speech in that recording"},
      {EngineError::quiet(),
       "the recording was too quiet to transcribe, so nothing was inserted; move closer to the microphone or raise "
       "its level in Windows sound settings, then try again",
       "notice.quiet", "Mic level too low, nothing heard"},
      {EngineError::english_only_model(Language::Urdu),
       "Urdu needs a multilingual speech model, and the one Sprelo has loaded is English-only, so it would have typed "
       "English instead; nothing was recorded. Open Sprelo to download a multilingual model",
       "notice.needs_model", "Urdu needs a model, open Sprelo"},
  };
}

// An interface table in which every text is its own key, so a lookup shows which key it used.
UiTexts keys_as_texts() {
  // Every text is its key, so a notice lookup returns the key it used.
  UiTexts texts;
  for (const char* key : {"notice.failed", "notice.audio", "notice.stt", "notice.implausible", "notice.only_filler",
                          "notice.nothing_heard", "notice.muted", "notice.no_speech", "notice.quiet",
                          "notice.needs_model", "notice.self_focus", "notice.secure_field", "notice.capture_failed",
                          "notice.not_inserted_retry", "notice.transcribe_retry", "notice.self_focus_retry",
                          "notice.elevated_retry"}) {
    texts.emplace(key, key);
  }
  return texts;
}

// The English notices are checked before install_ui_table replaces the interface table, then the
// same errors are checked for their keys.
TEST(Outcomes, EveryErrorHasItsExplanationAndNotice) {
  for (const Outcome& outcome : outcome_table()) {
    EXPECT_EQ(fmt_engine_error(outcome.error), outcome.explanation);
    EXPECT_EQ(notice_for_error(outcome.error), outcome.english) << outcome.explanation;
  }
  install_ui_table("xx", keys_as_texts());
  for (const Outcome& outcome : outcome_table()) {
    EXPECT_EQ(notice_for_error(outcome.error), outcome.key) << outcome.explanation;
  }
}

TEST(Outcomes, NeedsModelNoticeNamesTheLanguageInTheInterfaceLanguage) {
  UiTexts texts;
  // "{lang}" in the notice is replaced by the language's name from the interface table, looked up
  // under "language.ur".
  texts.emplace("notice.needs_model", "{lang} : il faut un modèle");
  texts.emplace("language.ur", "ourdou");
  install_ui_table("fr", std::move(texts));
  EXPECT_EQ(notice_for_error(EngineError::english_only_model(Language::Urdu)), "ourdou : il faut un modèle");
  // The explanation stays in English whatever the interface language.
  EXPECT_TRUE(fmt_engine_error(EngineError::english_only_model(Language::Urdu)).starts_with("Urdu needs"));
}

TEST(Outcomes, FixedNotices) {
  EXPECT_EQ(notice_self_focus(), "Sprelo was in front, nothing inserted");
  EXPECT_EQ(notice_secure_field(), "Password field, nothing inserted");
  EXPECT_EQ(notice_capture_failed(), "Microphone did not start");
  EXPECT_EQ(notice_not_inserted_retry(), "Not inserted, tap the hotkey to retry");
  EXPECT_EQ(notice_transcribe_retry(), "Could not transcribe, tap to retry");
  EXPECT_EQ(notice_self_focus_retry(), "Sprelo was in front, nothing inserted. Tap the hotkey to retry");
  EXPECT_EQ(notice_elevated_retry(), "Window runs as administrator, nothing inserted. Tap the hotkey to retry");
  install_ui_table("xx", keys_as_texts());
  EXPECT_EQ(notice_self_focus(), "notice.self_focus");
  EXPECT_EQ(notice_secure_field(), "notice.secure_field");
  EXPECT_EQ(notice_capture_failed(), "notice.capture_failed");
  EXPECT_EQ(notice_not_inserted_retry(), "notice.not_inserted_retry");
  EXPECT_EQ(notice_transcribe_retry(), "notice.transcribe_retry");
  EXPECT_EQ(notice_self_focus_retry(), "notice.self_focus_retry");
  EXPECT_EQ(notice_elevated_retry(), "notice.elevated_retry");
}

TEST(Outcomes, CleanupStageNames) {
  EXPECT_EQ(cleanup_stage_name(CleanupStage::rules()), "rules");
  EXPECT_EQ(cleanup_stage_name(CleanupStage::enhanced()), "enhanced");
  // Stages that carry a reason append it after a colon, as in "rejected:translated" and
  // "failed:rate-limited".
  EXPECT_EQ(cleanup_stage_name(CleanupStage::rejected("translated")), "rejected:translated");
  EXPECT_EQ(cleanup_stage_name(CleanupStage::unavailable()), "unavailable");
  EXPECT_EQ(cleanup_stage_name(CleanupStage::skipped_too_long()), "skipped:too-long");
  EXPECT_EQ(cleanup_stage_name(CleanupStage::failed("rate-limited")), "failed:rate-limited");
}

}  // namespace
}  // namespace sprelo
