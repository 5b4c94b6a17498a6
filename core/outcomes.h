#pragma once
// How an engine operation failed. Every failure of a dictation is one
// EngineError; its English explanation goes to the diagnostic log and to
// command results. Operations return either a value or one EngineError.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/languages.h"

namespace sprelo {

class EngineError {
 public:
  // In declaration order; the kind decides the explanation and the notice.
  enum class Kind : std::uint8_t {
    NotImplemented,
    Audio,
    Stt,
    Settings,
    TooShort,
    WrongLanguage,
    History,
    NothingHeard,
    NoSpeech,
    Quiet,
    EnglishOnlyModel,
  };

  static EngineError not_implemented(std::string_view what);
  static EngineError audio(std::string text);
  static EngineError stt(std::string text);
  static EngineError settings(std::string text);
  static EngineError too_short();
  static EngineError wrong_language();
  static EngineError history(std::string text);
  static EngineError nothing_heard(bool only_filler);
  static EngineError no_speech(bool device_silent);
  static EngineError quiet();
  static EngineError english_only_model(Language language);

  Kind kind() const { return kind_; }
  // The carried text of NotImplemented, Audio, Stt, Settings and History; empty otherwise.
  const std::string& text() const { return text_; }
  // NothingHeard: only filler words were heard. NoSpeech: the device sent no sound at all.
  bool only_filler() const { return flag_; }
  bool device_silent() const { return flag_; }
  // EnglishOnlyModel: the language the loaded model cannot transcribe.
  Language language() const { return language_; }

  bool operator==(const EngineError&) const = default;

 private:
  EngineError(Kind kind, std::string text, bool flag, Language language)
      : kind_(kind), text_(std::move(text)), flag_(flag), language_(language) {}

  Kind kind_;
  std::string text_;
  bool flag_;
  Language language_;
};

// The English explanation text of an error, as logged and returned to the window.
std::string fmt_engine_error(const EngineError& error);

}  // namespace sprelo
