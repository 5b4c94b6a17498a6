#pragma once
// The speech engine's whole state and its life outside a dictation. The
// runtime thread starts one Engine per run, once it knows which speech model
// to load, and is the only thread that touches it: it hands captures in and
// out around each dictation and passes every saved settings change in. What
// can change live changes at once; a new speech model or thread count waits
// for the next start, and the engine says so.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/clock.h"
#include "core/base/outcomes.h"
#include "core/byo/client.h"
#include "core/byo/endpoint_record.h"
#include "core/byo/local_llm.h"
#include "core/cleanup/dictionary.h"
#include "core/speech/audio.h"
#include "core/speech/audio_host.h"
#include "core/speech/gpu_backend_watch.h"
#include "core/speech/stt.h"
#include "core/speech/vad.h"
#include "core/store/diagnostic_log.h"
#include "core/store/history.h"
#include "core/store/settings.h"

namespace sprelo {

// ggml runs at most this many compute threads; a larger count aborts it.
inline constexpr std::uint32_t MAX_DECODE_THREADS = 512;

// What the runtime thread starts the engine with.
struct EngineConfig {
  Settings settings;                 // as loaded at start
  std::filesystem::path data_dir;
  std::filesystem::path model_path;  // the whisper model file the model manager chose
  std::uint32_t decode_threads = 0;  // whisper's threads; kept within 1..MAX_DECODE_THREADS
  AudioHost& audio_host;             // the microphone library; needed only during start_engine
  MonotonicClock clock = std::chrono::steady_clock::now;  // the retry's age and the dictation timings
  // Voice notes need no microphone: with this set, a microphone that cannot
  // be opened leaves the engine without one instead of failing the start.
  bool start_without_microphone = false;
};

// The format of samples handed in that do not come from the microphone.
struct CaptureFormat {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;

  bool operator==(const CaptureFormat&) const = default;
};

// The one retry a failed dictation leaves behind: its audio (mono, 16 kHz)
// or the text that could not be delivered, with the moment it was armed and,
// for a text, the entry its dictation left in the history, to be taken back
// when a replay is refused.
struct RetryPayload {
  std::variant<std::vector<float>, std::string> held;
  std::chrono::steady_clock::time_point armed_at;
  std::optional<std::string> history_entry;
};

struct Engine {
  Settings settings;  // the engine's copy, replaced by apply_engine_settings
  std::filesystem::path data_dir;
  std::filesystem::path model_path;
  std::uint32_t decode_threads = 1;
  MonotonicClock clock;
  DiagnosticLog log;  // every engine line goes through engine_log
  WhisperModel whisper;
  std::unique_ptr<CaptureController> capture;  // null when the engine started without a microphone
  std::optional<EngineError> microphone_error;  // why capture is null
  VadModel vad;                                // null when it could not be loaded
  std::optional<std::string> vad_unavailable;  // why vad is null
  Dictionary dictionary;                       // the custom words of the rules pass and the prompts
  HistoryStore history;
  std::unique_ptr<LocalLlm> local_llm;         // the local clean-up server once its start-up put one here
  std::optional<EndpointClient> cleanup_endpoint;
  std::optional<EndpointClient> stt_endpoint;
  std::optional<RetryPayload> retry;
  std::optional<std::vector<float>> pending_capture;  // interleaved, awaiting processing
  std::optional<CaptureFormat> capture_format;        // none: the microphone's own format
  std::optional<std::string> language_override;       // a language code used instead of the primary one
  std::optional<std::string> last_recorded_text;      // what the last dictation added to the history
  bool replaying = false;
  bool self_test = false;
};

// Loads the speech model, opens the microphone (armed for instant capture
// when the settings say so), reads the custom words, opens the history and
// loads the voice-activity model, logging each step. Only the speech model
// (its Stt error, not logged) and the microphone (its Audio error, unless the
// config allows a start without one) can fail it; everything else is logged
// and left out.
std::expected<Engine, EngineError> start_engine(EngineConfig config);

// Drops any pending capture and starts recording; without a microphone,
// the error that kept it closed.
std::expected<void, EngineError> start_capture(Engine& engine);

// The input level of the running recording, 0..1.
float input_level(const Engine& engine);

// Stops recording; the samples become the pending capture in the
// microphone's format. On failure the pending capture stays as it was.
std::expected<void, EngineError> finish_capture(Engine& engine);

// Makes samples from elsewhere (a voice note) the pending capture.
void set_capture_samples(Engine& engine, std::vector<float> samples, std::uint16_t channels,
                         std::uint32_t sample_rate);

// The language code of the next capture instead of the primary language, or none.
void set_language_override(Engine& engine, std::optional<std::string> code);

// Whether the loaded speech model transcribes more than English.
bool model_is_multilingual(const Engine& engine);

// Takes a saved settings change in: switches the history and instant capture
// at once and replaces the engine's copy, from which every later dictation
// reads. True when the speech model or its thread count changed, which only a
// restart can apply.
bool apply_engine_settings(Engine& engine, Settings settings);

// Opens the history again under the engine's settings, keeping what its
// failed saves still owe to the file.
void reload_history(Engine& engine);

// Replaces the custom words. The clean-up endpoint keeps the words it was
// built with until it is set again.
void set_dictionary_entries(Engine& engine, std::vector<Entry> entries);

// Installs the user's own clean-up endpoint, its prompt naming the custom
// words, or removes it given none.
void set_cleanup_endpoint(Engine& engine, const std::optional<EndpointRecord>& record);

// Installs the user's own transcription endpoint, or removes it given none.
// The runtime thread passes the record stored for it while its switch is on.
void set_stt_endpoint(Engine& engine, const std::optional<EndpointRecord>& record);

// Remembers the CPU benchmark's result in the engine's copy and in
// "settings.json", changing nothing else there: the settings window may have
// saved since the engine read the file. A missing file gets the engine's
// copy; a file that cannot be read or parsed is left alone and its error given.
std::expected<void, EngineError> store_cpu_benchmark(Engine& engine, std::uint64_t milliseconds);

// Remembers what the speech library reported about a graphics backend in the
// same way: nothing reported changes nothing, none found clears the stored
// name, a name is stored; an unchanged value writes nothing.
std::expected<void, EngineError> store_gpu_backend(Engine& engine, const ObservedGpuBackend& observed);

// Transcribes any audio as a dictation would (English, no prompt) for the
// CPU benchmark, giving the text with its white space collapsed.
std::expected<std::string, EngineError> benchmark_transcribe(Engine& engine, std::span<const float> samples,
                                                             std::uint16_t channels, std::uint32_t sample_rate);

// Takes the last dictation back out of the history after its delivery was
// refused; true when the newest entry was that text and is gone: from the
// file, or from what the history owed the file after a failed save.
bool remove_refused_history_entry(Engine& engine);

// Appends one line to the diagnostic log.
void engine_log(const Engine& engine, std::string_view line);

}  // namespace sprelo
