/*
 * Turns engine errors into text in two ways. fmt_engine_error gives a full English sentence.
 * notice_for_error gives a short notice, looked up by key through translate along with an English
 * text, or nothing for kinds that show no notice. The EngineError factories fill in kind, detail
 * text, one flag and a language; the flag is read as only_filler for NothingHeard and as
 * device_silent for NoSpeech. The remaining helpers build fixed notices and name cleanup stages as
 * short tags.
 */
#include "core/base/outcomes.h"

#include <format>

#include "core/i18n/language_names.h"
#include "core/i18n/strings.h"

namespace sprelo {

EngineError EngineError::not_implemented(std::string_view what) {
  // Every factory except english_only_model sets English as the language, and only the
  // EnglishOnlyModel messages read it.
  return {Kind::NotImplemented, std::string(what), false, Language::English};
}
EngineError EngineError::audio(std::string text) { return {Kind::Audio, std::move(text), false, Language::English}; }
EngineError EngineError::stt(std::string text) { return {Kind::Stt, std::move(text), false, Language::English}; }
EngineError EngineError::settings(std::string text) {
  return {Kind::Settings, std::move(text), false, Language::English};
}
EngineError EngineError::too_short() { return {Kind::TooShort, {}, false, Language::English}; }
EngineError EngineError::wrong_language() { return {Kind::WrongLanguage, {}, false, Language::English}; }
EngineError EngineError::history(std::string text) {
  return {Kind::History, std::move(text), false, Language::English};
}
EngineError EngineError::nothing_heard(bool only_filler) {
  // The flag slot holds only_filler here and device_silent in no_speech; every other factory
  // leaves it false.
  return {Kind::NothingHeard, {}, only_filler, Language::English};
}
EngineError EngineError::no_speech(bool device_silent) {
  return {Kind::NoSpeech, {}, device_silent, Language::English};
}
EngineError EngineError::quiet() { return {Kind::Quiet, {}, false, Language::English}; }
EngineError EngineError::english_only_model(Language language) {
  // The language is kept so that both the message and the notice can name the language the model
  // could not handle.
  return {Kind::EnglishOnlyModel, {}, false, language};
}

std::string fmt_engine_error(const EngineError& error) {
  using Kind = EngineError::Kind;
  switch (error.kind()) {
    case Kind::NotImplemented:
      // Kinds built with detail text put an area tag in front of it, such as "audio: ".
      return std::format("not implemented yet: {}", error.text());
    case Kind::Audio:
      return std::format("audio: {}", error.text());
    case Kind::Stt:
      return std::format("stt: {}", error.text());
    case Kind::Settings:
      return std::format("settings: {}", error.text());
    case Kind::TooShort:
      return "capture too short, skipped";
    case Kind::WrongLanguage:
      return "could not transcribe that in your selected language, so nothing was inserted; try again, or pick "
             "the language for this dictation";
    case Kind::History:
      return std::format("history: {}", error.text());
    case Kind::NothingHeard:
      // The flag chooses between a recording of nothing but filler words and one that produced no
      // words at all.
      return error.only_filler()
                 ? "the recording held nothing but filler words, so there was nothing to insert"
                 : "the recording produced no words, which usually means the microphone is muted or another "
                   "application has it";
    case Kind::NoSpeech:
      return error.device_silent()
                 ? "the microphone delivered no sound at all for the whole recording, which means it is muted or "
                   "another application has taken it"
                 : "the microphone was sending sound the whole time and none of it was speech, so nothing was "
                   "inserted; if you were speaking, check that Windows is listening to the microphone you spoke "
                   "into";
    case Kind::Quiet:
      return "the recording was too quiet to transcribe, so nothing was inserted; move closer to the microphone or "
             "raise its level in Windows sound settings, then try again";
    case Kind::EnglishOnlyModel:
      // Uses the language's English name, since this message is in English; the notice uses
      // language_display_name instead.
      return std::format(
          "{} needs a multilingual speech model, and the one Sprelo has loaded is English-only, so it would have "
          "typed English instead; nothing was recorded. Open Sprelo to download a multilingual model",
          language_english_name(error.language()));
  }
  // Reached only for a kind value outside the listed ones, and then gives an empty string.
  return {};
}

namespace {

// A translation key together with the English text passed with it to translate.
struct Notice {
  std::string_view key;
  std::string_view english;
};

// Shared by the kinds that have no notice of their own.
constexpr Notice FAILED = {"notice.failed", "Dictation failed, nothing inserted"};

std::optional<Notice> notice_of(const EngineError& error) {
  using Kind = EngineError::Kind;
  switch (error.kind()) {
    case Kind::NotImplemented:
    case Kind::Settings:
      return FAILED;
    case Kind::Audio:
      return Notice{"notice.audio", "Microphone problem, nothing inserted"};
    case Kind::Stt:
      return Notice{"notice.stt", "Transcription failed, nothing inserted"};
    case Kind::TooShort:
    case Kind::History:
    case Kind::EnglishOnlyModel:
      // These kinds show no notice. EnglishOnlyModel is handled before this, in notice_for_error.
      return std::nullopt;
    case Kind::WrongLanguage:
      return Notice{"notice.implausible", "Could not transcribe that"};
    case Kind::NothingHeard:
      return error.only_filler() ? Notice{"notice.only_filler", "Only filler words, nothing inserted"}
                                 : Notice{"notice.nothing_heard", "Nothing was heard, check your mic"};
    case Kind::NoSpeech:
      return error.device_silent() ? Notice{"notice.muted", "Microphone is muted, nothing heard"}
                                   : Notice{"notice.no_speech", "No speech in that recording"};
    case Kind::Quiet:
      return Notice{"notice.quiet", "Mic level too low, nothing heard"};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> notice_for_error(const EngineError& error) {
  // Checked first, because its notice carries the language and notice_of gives none for this kind.
  if (error.kind() == EngineError::Kind::EnglishOnlyModel) return notice_needs_model(error.language());
  const auto notice = notice_of(error);
  if (!notice) return std::nullopt;
  return translate(notice->key, notice->english);
}

std::string notice_needs_model(Language language) {
  // The {lang} placeholder in the translated text is replaced by the language's display name.
  return fill_placeholders(translate("notice.needs_model", "{lang} needs a model, open Sprelo"),
                           {{"lang", language_display_name(language)}});
}

std::string notice_self_focus() { return translate("notice.self_focus", "Sprelo was in front, nothing inserted"); }

std::string notice_secure_field() { return translate("notice.secure_field", "Password field, nothing inserted"); }

std::string notice_capture_failed() { return translate("notice.capture_failed", "Microphone did not start"); }

std::string notice_not_inserted_retry() {
  return translate("notice.not_inserted_retry", "Not inserted, tap the hotkey to retry");
}

std::string notice_self_focus_retry() {
  return translate("notice.self_focus_retry", "Sprelo was in front, nothing inserted. Tap the hotkey to retry");
}

std::string notice_elevated_retry() {
  return translate("notice.elevated_retry", "Window runs as administrator, nothing inserted. Tap the hotkey to retry");
}

std::string notice_transcribe_retry() {
  return translate("notice.transcribe_retry", "Could not transcribe, tap to retry");
}

std::string notice_busy_voice_note() {
  return translate("notice.busy_voice_note", "Busy writing a voice note, nothing recorded");
}

// Gives short tags such as "rules" or "skipped:too-long". Rejected and Failed append the stage's
// detail after a colon, as in "failed:<detail>".
std::string cleanup_stage_name(const CleanupStage& stage) {
  using Kind = CleanupStage::Kind;
  switch (stage.kind()) {
    case Kind::Rules:
      return "rules";
    case Kind::Enhanced:
      return "enhanced";
    case Kind::Rejected:
      return std::format("rejected:{}", stage.detail());
    case Kind::Unavailable:
      return "unavailable";
    case Kind::SkippedTooLong:
      return "skipped:too-long";
    case Kind::Failed:
      return std::format("failed:{}", stage.detail());
  }
  return {};
}

}  // namespace sprelo
