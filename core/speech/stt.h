#pragma once
// Speech-to-text with whisper.cpp on the CPU. A WhisperModel is one loaded
// model, shared by counted reference; every transcription decodes in a state
// of its own, so transcriptions on several threads may share one model.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/outcomes.h"
#include "core/speech/gpu_backend_watch.h"
#include "core/text/languages.h"

struct whisper_context;

namespace sprelo {

// Every holder keeps the model alive; the last one to let go frees it.
using WhisperModel = std::shared_ptr<whisper_context>;

// The result of one transcription.
struct Transcript {
  std::string text;            // the segment texts joined as they are, not trimmed
  float no_speech_min = 0.0f;  // smallest no-speech probability of the segments; 0 without segments
  float no_speech_max = 0.0f;  // largest no-speech probability of the segments; 0 without segments

  bool operator==(const Transcript&) const = default;
};

// Loads a whisper model file for the CPU. The first load of the process routes
// the library's log to the standard error stream and watches it for the
// graphics backend. Errors are of kind Stt: "model path is not valid UTF-8",
// "model load: Failed to create a new whisper context.".
std::expected<WhisperModel, EngineError> load_whisper_model(const std::filesystem::path& path);

// True when the model's vocabulary is the multilingual one.
bool model_is_multilingual(const WhisperModel& model);

// Transcribes mono 16 kHz samples: greedy, best-of 1, no context carried
// between windows, blanks suppressed, in `language`, with `prompt` as the
// initial prompt unless it is blank (a prompt is cut at a NUL character).
// Blocks until whisper.cpp is done, computing on `threads` threads, at least 1.
// Errors are of kind Stt.
std::expected<Transcript, EngineError> transcribe(WhisperModel model, std::span<const float> samples, int threads,
                                                  Language language, std::optional<std::string_view> prompt);

// The same transcription, giving only its text.
std::expected<std::string, EngineError> transcribe_text(WhisperModel model, std::span<const float> samples,
                                                        int threads, Language language,
                                                        std::optional<std::string_view> prompt);

// What whisper.cpp reported about a graphics backend during a model load:
// NotObserved until a load of this process has succeeded, and NoneFound after
// every successful load, since models are always loaded for the CPU.
ObservedGpuBackend observed_gpu_backend();

// Whether start-up found a Vulkan loader on this machine, kept for the
// engine's choice of a graphics backend. This build makes that choice the
// same way either way: every model is loaded for the CPU.
void set_vulkan_present(bool present);
bool vulkan_present();

}  // namespace sprelo
