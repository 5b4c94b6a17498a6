/*
 * Loads whisper models and runs transcriptions on them through whisper.cpp. A load first installs
 * one process-wide log hook and loads the ggml backends, then brackets the context creation with
 * the process's GpuBackendWatch so the hook's lines are read only during a load. Each
 * transcription makes its own decoding state on the model, decodes with choices from stt_decoding
 * and turns the segments into a Transcript. The Vulkan flag is a separate process-wide value that
 * this file only stores and reads.
 */
#include "core/speech/stt.h"

#include <atomic>
#include <whisper.h>

#include <algorithm>
#include <cstdio>
#include <format>
#include <mutex>
#include <vector>

#include "core/speech/ggml_backends.h"
#include "core/speech/stt_decoding.h"
#include "core/text/path_text.h"
#include "core/text/unicode.h"

namespace sprelo {
namespace {

// A function-local static, so the watch exists before the first log line can reach it and its
// creation is thread-safe.
GpuBackendWatch& process_gpu_backend_watch() {
  static GpuBackendWatch watch;
  return watch;
}

// whisper.cpp hands this callback to ggml too, so both libraries' messages
// arrive here. They go to the standard error stream only, never to the
// diagnostic log; the level is not needed for that.
void whisper_log_hook(ggml_log_level /*level*/, const char* text, void* /*user_data*/) {
  if (text == nullptr) return;
  // The text goes to stderr, then to the watch, which ignores it outside a load.
  const std::string line = to_utf8(to_scalars(text));
  std::fwrite(line.data(), 1, line.size(), stderr);
  process_gpu_backend_watch().observe_log_line(line);
}

void install_log_hook_once() {
  static std::once_flag installed;
  // Installed once, so later loads do not set the hook again; concurrent first loads install it
  // only once.
  std::call_once(installed, [] { whisper_log_set(whisper_log_hook, nullptr); });
}

std::string full_failure_description(int code) {
  // Only -1, 7 and 8 get their own text; any other code gets the generic text with its number, as
  // in "Error code: 3".
  switch (code) {
    case -1:
      return "Failed to calculate the spectrogram for some reason.";
    case 7:
      return "Failed to run the encoder.";
    case 8:
      return "Failed to run the decoder.";
    default:
      return std::format("Generic whisper error. Varies depending on the function. Error code: {}", code);
  }
}

using DecodingState = std::unique_ptr<whisper_state, decltype(&whisper_free_state)>;

std::vector<SegmentReading> read_segments(whisper_state* state) {
  const int count = whisper_full_n_segments_from_state(state);
  std::vector<SegmentReading> segments;
  // A negative count reserves nothing and the loop does not run.
  segments.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    SegmentReading segment;
    // A null segment text leaves the segment's text empty.
    if (const char* text = whisper_full_get_segment_text_from_state(state, i)) segment.text = text;
    segment.no_speech_prob = whisper_full_get_segment_no_speech_prob_from_state(state, i);
    segments.push_back(segment);
  }
  return segments;
}

}  // namespace

std::expected<WhisperModel, EngineError> load_whisper_model(const std::filesystem::path& path) {
  install_log_hook_once();
  const std::optional<std::string> utf8_path = unicode_path_text(path);
  if (!utf8_path) return std::unexpected(EngineError::stt("model path is not valid UTF-8"));

  load_ggml_backends_once();
  GpuBackendWatch& watch = process_gpu_backend_watch();
  watch.begin_load();
  whisper_context* context =
      whisper_init_from_file_with_params_no_state(utf8_path->c_str(), whisper_cpu_context_params());
  // A failed load does not record NoneFound, so whatever the log reported during it is kept.
  watch.end_load(context != nullptr);
  if (context == nullptr) {
    return std::unexpected(EngineError::stt("model load: Failed to create a new whisper context."));
  }
  return WhisperModel(context, whisper_free);
}

bool model_is_multilingual(const WhisperModel& model) { return whisper_is_multilingual(model.get()) != 0; }

std::expected<Transcript, EngineError> transcribe(WhisperModel model, std::span<const float> samples, int threads,
                                                  Language language, std::optional<std::string_view> prompt) {
  // The choices are checked before any state is made, so bad arguments fail without creating one.
  const auto choices = decoding_choices(threads, language, prompt);
  if (!choices) return std::unexpected(choices.error());

  // A state of its own for each call, freed by its deleter on every return path.
  const DecodingState state(whisper_init_state(model.get()), whisper_free_state);
  if (state == nullptr) {
    return std::unexpected(EngineError::stt("create_state: Failed to create a new whisper context."));
  }

  const whisper_full_params params = whisper_decoding_params(*choices);
  // An empty buffer is refused here, after the state exists, with text in the same "full:" form as
  // the library's failures.
  if (samples.empty()) return std::unexpected(EngineError::stt("full: Input sample buffer was empty."));
  const int code = whisper_full_with_state(model.get(), state.get(), params, samples.data(),
                                           static_cast<int>(samples.size()));
  if (code != 0) return std::unexpected(EngineError::stt("full: " + full_failure_description(code)));

  const std::vector<SegmentReading> segments = read_segments(state.get());
  return transcript_from_segments(segments);
}

std::expected<std::string, EngineError> transcribe_text(WhisperModel model, std::span<const float> samples,
                                                        int threads, Language language,
                                                        std::optional<std::string_view> prompt) {
  // Keeps only the transcript's text; an error passes through unchanged.
  return transcribe(std::move(model), samples, threads, language, prompt).transform([](Transcript&& transcript) {
    return std::move(transcript.text);
  });
}

ObservedGpuBackend observed_gpu_backend() { return process_gpu_backend_watch().observed(); }

namespace {
// Stored and read atomically, so any thread may set or query it.
std::atomic<bool> g_vulkan_present{false};
}  // namespace

void set_vulkan_present(bool present) { g_vulkan_present.store(present); }

bool vulkan_present() { return g_vulkan_present.load(); }

}  // namespace sprelo
