#pragma once
// How an engine operation failed, and what the user is told about it. Every
// failure of a dictation is one EngineError; its English explanation goes to
// the diagnostic log and to command results, its notice (in the interface
// language) to the pill. Operations return either a value or one EngineError.
// Also the fixed notices around a dictation and the names of clean-up stages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/languages.h"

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

// The notice the pill shows for an error, in the interface language; none for
// TooShort and History, which end a dictation without a notice.
std::optional<std::string> notice_for_error(const EngineError& error);

// "{lang} needs a model, open Sprelo" with the language's display name.
std::string notice_needs_model(Language language);

// The fixed notices the runtime shows outside the error mapping.
std::string notice_self_focus();          // the program's own window was in front
std::string notice_secure_field();        // the hotkey was pressed over a password field
std::string notice_capture_failed();      // starting or finishing the capture failed
std::string notice_not_inserted_retry();  // delivery failed; the text is kept for a retry
std::string notice_self_focus_retry();    // the own window was in front; the text is kept for a retry
std::string notice_elevated_retry();      // the window in front runs elevated; the text is kept for a retry
std::string notice_transcribe_retry();    // a dictation failed and a retry is pending
std::string notice_busy_voice_note();     // the hotkey was pressed while a voice note was being written

// How the clean-up of one transcript ended, as written in the pipeline's log line.
class CleanupStage {
 public:
  enum class Kind : std::uint8_t { Rules, Enhanced, Rejected, Unavailable, SkippedTooLong, Failed };

  static CleanupStage rules() { return {Kind::Rules, {}}; }
  static CleanupStage enhanced() { return {Kind::Enhanced, {}}; }
  // The guardrail refused the model's text; `verdict` is the verdict's word ("short", "translated", ...).
  static CleanupStage rejected(std::string_view verdict) { return {Kind::Rejected, std::string(verdict)}; }
  // A model was wanted but no back end runs.
  static CleanupStage unavailable() { return {Kind::Unavailable, {}}; }
  // The local server skipped the text as too long.
  static CleanupStage skipped_too_long() { return {Kind::SkippedTooLong, {}}; }
  // The model call failed; `failure` is the failure's kind word ("unreachable", "rate-limited", ...).
  static CleanupStage failed(std::string_view failure) { return {Kind::Failed, std::string(failure)}; }

  Kind kind() const { return kind_; }
  // The verdict word of Rejected or the failure word of Failed; empty otherwise.
  const std::string& detail() const { return detail_; }

  bool operator==(const CleanupStage&) const = default;

 private:
  CleanupStage(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

// "rules", "enhanced", "rejected:{verdict}", "unavailable", "skipped:too-long" or "failed:{failure}".
std::string cleanup_stage_name(const CleanupStage& stage);

}  // namespace sprelo
