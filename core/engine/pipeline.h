#pragma once
// One dictation from finished capture to the text to deliver: resampling,
// measuring and judging the signal, refusing silence and languages the loaded
// model cannot write, transcribing (the user's own endpoint first when one is
// in use), rejecting transcripts that are echoes, letter-free or implausible,
// the clean-up, and the history. Also the one retry a failed dictation leaves
// behind, replayed by a tap of the hotkey within a minute, and the language
// check made at the press. Everything runs on the runtime thread, one capture
// at a time, inside one call.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/outcomes.h"
#include "core/byo/client.h"
#include "core/cleanup/dictionary.h"
#include "core/engine/engine.h"
#include "core/speech/stt.h"
#include "core/store/settings.h"
#include "core/text/languages.h"

namespace sprelo {

// How long an armed retry stays live: fewer than this many whole seconds since it was armed.
inline constexpr std::chrono::seconds RETRY_LIFETIME{60};

// One local decode, as the speech-to-text module's `transcribe` does it.
using LocalDecode = std::function<std::expected<Transcript, EngineError>(
    WhisperModel model, std::span<const float> samples, int threads, Language language,
    std::optional<std::string_view> prompt)>;

// Where one dictation spent its time and what its texts were on the way; for
// measurement only, never logged. Stages not reached stay zero or empty.
struct PipelineTrace {
  std::chrono::microseconds resample{};
  std::chrono::microseconds measure{};
  std::chrono::microseconds vad{};
  std::chrono::microseconds decode{};  // every decode: the endpoint's, the local one and a re-decode
  std::chrono::microseconds cleanup{};
  std::chrono::microseconds history{};
  std::chrono::microseconds total{};
  std::optional<CleanupStage> stage;
  std::string raw_text;       // as transcribed
  std::string stripped_text;  // without noise tags
  std::string rules_text;     // after the rules pass
};

// Turns the pending capture into cleaned text, recorded in the history when
// that is on; or into the error that says why nothing is inserted. The
// pending capture and its format are consumed whatever happens. A missing or
// too-short capture from the microphone replays a live retry instead.
std::expected<std::string, EngineError> process_capture(Engine& engine, PipelineTrace* trace = nullptr,
                                                        const LocalDecode& decode = transcribe);

// process_capture for the first-run self-test: nothing reaches the history.
std::expected<std::string, EngineError> process_self_test_capture(Engine& engine, PipelineTrace* trace = nullptr,
                                                                  const LocalDecode& decode = transcribe);

// At the press: EnglishOnlyModel when the dictation language needs a
// multilingual model that is not loaded and no own transcription endpoint is
// in use. Logs nothing, changes nothing.
std::expected<void, EngineError> check_language_model(const Engine& engine);

// Holds a text whose delivery failed, replacing any earlier retry, with the
// entry its dictation left in the history (`last_recorded_text`); an empty
// text is dropped.
void arm_text_retry(Engine& engine, std::string text);

// Holds the audio of a dictation whose decode failed with Stt, unless this is
// a replay already or the audio is empty.
void arm_audio_retry(Engine& engine, std::vector<float> audio, const EngineError& error);

// True while a live retry is held; an expired one is dropped.
bool retry_pending(Engine& engine);

// Drops the retry.
void clear_retry(Engine& engine);

// The retry replayed when one is live (a text as it was, audio as a new
// capture), else `outcome`.
std::expected<std::string, EngineError> replay_retry_or(Engine& engine, EngineError outcome,
                                                        PipelineTrace* trace = nullptr,
                                                        const LocalDecode& decode = transcribe);

// `outcome`, or Quiet when the audio's RMS level is below the quiet threshold
// (logging the levels): a rejected transcript of a quiet capture is a level problem.
EngineError reclassify_quiet(const Engine& engine, std::span<const float> audio, EngineError outcome);

// The clean-up of one transcript: the cleaned text, how it ended, and the
// rules pass's text on the way.
struct CleanupResult {
  std::string text;
  CleanupStage stage;
  std::string rules_text;
};

// The rules pass, then, when the level asks for a model and a back end is
// given, its repair under the guardrails; the dashes switch and the
// full-width marks last.
CleanupResult run_cleanup(std::string_view text, std::span<const Entry> dictionary, const CleanupSetting& setting,
                          const CleanupBackend* backend, std::span<const Language> languages);

// The model's text with stage enhanced when the guardrails pass it, else the
// rules text with the rejecting verdict.
CleanupResult check_guarded_text(std::string_view rules_text, std::string_view model_text,
                                 std::span<const Language> languages);

}  // namespace sprelo
