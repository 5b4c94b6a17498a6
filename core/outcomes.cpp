/*
 * Builds each kind of EngineError through its named factories and renders any error as its English
 * explanation. Every factory fills all four fields of the private constructor: text only for kinds
 * that carry a message, the flag only for NothingHeard and NoSpeech, and the language only for
 * EnglishOnlyModel. Unused fields are left false and English. fmt_engine_error switches on the
 * kind. It either prefixes the carried text with a short tag or picks a fixed sentence, choosing
 * between two sentences by the flag where one applies.
 */
#include "core/outcomes.h"

#include <format>

namespace sprelo {

// The view is copied into an owned string, so the error does not depend on the caller's buffer
// outliving it.
EngineError EngineError::not_implemented(std::string_view what) {
  return {Kind::NotImplemented, std::string(what), false, Language::English};
}
EngineError EngineError::audio(std::string text) { return {Kind::Audio, std::move(text), false, Language::English}; }
EngineError EngineError::stt(std::string text) { return {Kind::Stt, std::move(text), false, Language::English}; }
EngineError EngineError::settings(std::string text) {
  return {Kind::Settings, std::move(text), false, Language::English};
}
// The fixed empty text, false flag and English language keep defaulted operator== meaningful: any
// two TooShort errors compare equal.
EngineError EngineError::too_short() { return {Kind::TooShort, {}, false, Language::English}; }
EngineError EngineError::wrong_language() { return {Kind::WrongLanguage, {}, false, Language::English}; }
EngineError EngineError::history(std::string text) {
  return {Kind::History, std::move(text), false, Language::English};
}
// The one flag field serves both only_filler and device_silent, so what it means depends on the
// kind set here.
EngineError EngineError::nothing_heard(bool only_filler) {
  return {Kind::NothingHeard, {}, only_filler, Language::English};
}
EngineError EngineError::no_speech(bool device_silent) {
  return {Kind::NoSpeech, {}, device_silent, Language::English};
}
EngineError EngineError::quiet() { return {Kind::Quiet, {}, false, Language::English}; }
EngineError EngineError::english_only_model(Language language) {
  return {Kind::EnglishOnlyModel, {}, false, language};
}

std::string fmt_engine_error(const EngineError& error) {
  using Kind = EngineError::Kind;
  switch (error.kind()) {
    case Kind::NotImplemented:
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
      return std::format(
          "{} needs a multilingual speech model, and the one Sprelo has loaded is English-only, so it would have "
          "typed English instead; nothing was recorded. Open Sprelo to download a multilingual model",
          language_english_name(error.language()));
  }
  // Reached only when the kind holds a value outside the enumerators; the explanation is then
  // empty.
  return {};
}

}  // namespace sprelo
