/*
 * Builds an Engine at start and keeps it in step afterwards. start_engine loads the speech model
 * and opens the microphone first, since only those can fail the start. It then moves the config in
 * and runs the logged steps that cannot fail: instant-capture arming, custom words, the start-up
 * line, the English-only warning, the history and the voice-activity model. The capture calls hand
 * samples into pending_capture and capture_format for the pipeline. The settings and endpoint
 * setters replace engine state in place, and store_member writes single settings members back to
 * disk.
 */
#include "core/engine/engine.h"

#include <algorithm>
#include <format>
#include <functional>
#include <utility>

#include "core/byo/chat.h"
#include "core/byo/repair_prompt.h"
#include "core/net/loopback.h"
#include "core/store/settings_file.h"
#include "core/text/languages.h"
#include "core/text/path_text.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

// An out-of-range value falls through to "Rules".
std::string_view cleanup_level_word(CleanupLevel level) {
  switch (level) {
    case CleanupLevel::Rules: return "Rules";
    case CleanupLevel::LocalLlm: return "LocalLlm";
    case CleanupLevel::Byo: return "Byo";
  }
  return "Rules";
}

std::string_view locality_word(bool external) { return external ? "External" : "LocalLoopback"; }

// A failure to arm is only logged; the start goes on regardless.
void arm_instant_capture(Engine& engine) {
  if (auto armed = engine.capture->set_instant_capture(true); !armed) {
    engine_log(engine, std::format("audio: instant capture FAILED to arm ({})", fmt_engine_error(armed.error())));
    return;
  }
  engine_log(engine, "audio: instant capture=true (A6.3a pre-roll armed)");
}

// An unreadable dictionary leaves engine.dictionary as the Engine was built with it, so the rules
// pass and the prompts see no custom words.
void load_custom_words(Engine& engine) {
  auto loaded = load_dictionary(engine.data_dir);
  if (!loaded) {
    engine_log(engine, std::format("dictionary: unreadable, using empty ({})", fmt_engine_error(loaded.error())));
    return;
  }
  engine_log(engine,
             std::format("dictionary: entries={} seeded={}", loaded->dictionary.entries.size(), loaded->seeded));
  engine.dictionary = std::move(loaded->dictionary);
}

// Without a microphone the device shows as "none". Only the model's file name is logged, not its
// full path.
void log_core_up(const Engine& engine) {
  const std::string device = engine.capture ? std::format("{}Hz x{}ch", engine.capture->sample_rate(),
                                                          engine.capture->channels())
                                            : "none";
  engine_log(engine, std::format("core up: model={} threads={} device={} cleanup={}",
                                 lossy_path_text(engine.model_path.filename()), engine.decode_threads, device,
                                 cleanup_level_word(engine.settings.cleanup.level)));
}

// Only a non-English primary language on an English-only model is warned about. The start still
// succeeds, and dictate later refuses such captures unless the own transcription endpoint is in
// use.
void warn_if_english_only(const Engine& engine) {
  const std::string_view code = language_code(engine.settings.primary_language);
  if (code == "en" || model_is_multilingual(engine)) return;
  engine_log(engine, std::format("stt: WARNING configured language '{}' needs a multilingual model, but the loaded "
                                 "model is English-only; non-English dictation will be mistranscribed until a "
                                 "multilingual model is installed",
                                 code));
}

// The history opens enabled or not, as the settings say. A load warning is appended to the log
// line but does not stop the start.
void open_engine_history(Engine& engine) {
  engine.history = open_history(engine.data_dir, engine.settings.history_enabled);
  const std::string note = engine.history.load_warning ? " note=" + *engine.history.load_warning : "";
  engine_log(engine, std::format("history: enabled={} entries={}{}", engine.history.enabled,
                                 engine.history.entries.size(), note));
}

// On failure the reason is kept in vad_unavailable, which check_voice_activity puts into the
// capture line. vad stays empty, so verdicts are made without a voice-activity result.
void load_voice_activity_model(Engine& engine) {
  auto vad = load_vad(engine.data_dir);
  if (!vad) {
    engine_log(engine, std::format("vad: UNAVAILABLE, {}", vad.error()));
    engine.vad_unavailable = std::move(vad.error());
    return;
  }
  engine.vad = std::move(*vad);
  engine_log(engine, std::format("vad: loaded silero {} ({} bytes) threshold={} min_speech_ms={}", VAD_MODEL_FILE,
                                 VAD_MODEL_BYTES, VAD_THRESHOLD, VAD_MIN_SPEECH_MS));
}

// The endpoint counts as external unless its base URL, as given, is a loopback one; the client
// itself gets the normalized URL. Clean-up passes its prompt here, while transcription passes an
// empty one.
EndpointClient endpoint_client_for(const Engine& engine, const EndpointRecord& record, std::string system_prompt) {
  return new_endpoint_client(normalize_base_url(record.base_url), record.model, record.key,
                             engine.settings.byo.timeout_ms, !is_loopback_url(record.base_url),
                             /*thinking_off=*/false, std::move(system_prompt));
}

// Sets one member in the engine's copy and in "settings.json" as the file is
// now, so that a save made since the engine read it, or while it writes, is kept.
std::expected<void, EngineError> store_member(Engine& engine, const std::function<void(Settings&)>& change) {
  // The engine's copy changes first, so the member is set in memory even when the file update
  // below fails.
  change(engine.settings);
  return update_settings(engine.data_dir,
                         [&](const std::expected<std::optional<Settings>, EngineError>& on_disk)
                             -> std::expected<Settings, EngineError> {
                           // If the file could not be read or parsed, the update stops with its
                           // error and nothing is written.
                           if (!on_disk) return std::unexpected(on_disk.error());
                           // With no file yet, the engine's copy, already changed above, becomes
                           // the base; running change on it again sets the same member to the same
                           // value.
                           Settings saved = on_disk->value_or(engine.settings);
                           change(saved);
                           return saved;
                         });
}

}  // namespace

// The log path is set first so that the later steps can log. A failed model load returns before
// the microphone is even tried.
std::expected<Engine, EngineError> start_engine(EngineConfig config) {
  Engine engine;
  engine.log = log_file_path(config.data_dir);
  auto whisper = load_whisper_model(config.model_path);
  if (!whisper) return std::unexpected(std::move(whisper.error()));
  auto capture = open_input(config.audio_host);
  // With start_without_microphone set, the open error goes to microphone_error instead, and
  // capture stays null.
  if (!capture && !config.start_without_microphone) return std::unexpected(std::move(capture.error()));

  engine.settings = std::move(config.settings);
  engine.data_dir = std::move(config.data_dir);
  engine.model_path = std::move(config.model_path);
  // A configured 0 becomes 1, and a count above 512 becomes 512.
  engine.decode_threads = std::clamp(config.decode_threads, std::uint32_t{1}, MAX_DECODE_THREADS);
  engine.clock = std::move(config.clock);
  engine.whisper = std::move(*whisper);
  if (capture) {
    engine.capture = std::move(*capture);
  } else {
    engine.microphone_error = std::move(capture.error());
  }

  if (engine.capture && engine.settings.instant_capture) arm_instant_capture(engine);
  load_custom_words(engine);
  log_core_up(engine);
  warn_if_english_only(engine);
  open_engine_history(engine);
  load_voice_activity_model(engine);
  return engine;
}

// The pending samples and any handed-in format are dropped first, even if recording then fails, so
// an earlier voice note is not processed in this recording's place. microphone_error is set
// whenever capture is null, so it can be dereferenced here.
std::expected<void, EngineError> start_capture(Engine& engine) {
  engine.pending_capture.reset();
  engine.capture_format.reset();
  if (!engine.capture) return std::unexpected(*engine.microphone_error);
  return engine.capture->begin_recording();
}

// Gives 0 without a microphone.
float input_level(const Engine& engine) { return engine.capture ? engine.capture->level() : 0.0f; }

// Resetting capture_format makes dictate read these samples in the microphone's own channels and
// rate.
std::expected<void, EngineError> finish_capture(Engine& engine) {
  if (!engine.capture) return std::unexpected(*engine.microphone_error);
  auto samples = engine.capture->stop_capture();
  if (!samples) return std::unexpected(std::move(samples.error()));
  engine.pending_capture = std::move(*samples);
  engine.capture_format.reset();
  return {};
}

// dictate uses this format instead of the microphone's. Because the samples were handed in, a
// short capture is refused without replaying a retry.
void set_capture_samples(Engine& engine, std::vector<float> samples, std::uint16_t channels,
                         std::uint32_t sample_rate) {
  engine.pending_capture = std::move(samples);
  engine.capture_format = CaptureFormat{channels, sample_rate};
}

void set_language_override(Engine& engine, std::optional<std::string> code) {
  engine.language_override = std::move(code);
}

bool model_is_multilingual(const Engine& engine) { return model_is_multilingual(engine.whisper); }

// Both comparisons are made before engine.settings is replaced at the end. A new model or thread
// count is stored but not loaded, so the caller must restart to apply it.
bool apply_engine_settings(Engine& engine, Settings settings) {
  const bool restart_needed =
      settings.model != engine.settings.model || settings.stt_threads != engine.settings.stt_threads;

  const bool history_on = settings.history_enabled;
  // The history switches only when the new flag differs from both the old settings and the store's
  // current state. Turning it off clears the stored entries; a failed clear is logged and the flag
  // stays off.
  if (history_on != engine.settings.history_enabled && history_on != engine.history.enabled) {
    engine.history.enabled = history_on;
    if (!history_on) {
      if (auto cleared = clear_history(engine.history); !cleared) {
        engine_log(engine,
                   std::format("history: could not apply enabled flag ({})", fmt_engine_error(cleared.error())));
      }
    }
  }

  // The device is switched only when the value changes. A failure is logged, and the new value
  // still goes into the engine's copy below.
  if (engine.capture && settings.instant_capture != engine.settings.instant_capture) {
    if (auto switched = engine.capture->set_instant_capture(settings.instant_capture); switched) {
      engine_log(engine, std::format("audio: instant capture={}", settings.instant_capture));
    } else {
      engine_log(engine,
                 std::format("audio: could not apply instant capture ({})", fmt_engine_error(switched.error())));
    }
  }

  engine.settings = std::move(settings);
  return restart_needed;
}

// Uses the engine's current settings, so a changed history flag counts only once
// apply_engine_settings has taken it in.
void reload_history(Engine& engine) {
  reopen_history(engine.history, engine.settings.history_enabled);
  if (engine.history.load_warning) {
    engine_log(engine, std::format("history: reload note={}", *engine.history.load_warning));
  }
}

// The next dictation's rules pass and vocabulary prompt read the new entries.
void set_dictionary_entries(Engine& engine, std::vector<Entry> entries) {
  engine.dictionary.entries = std::move(entries);
}

// The prompt is built here from the current dictionary terms, so set_dictionary_entries must run
// first when both change.
void set_cleanup_endpoint(Engine& engine, const std::optional<EndpointRecord>& record) {
  if (!record) {
    engine.cleanup_endpoint.reset();
    engine_log(engine, "byo: cleanup endpoint cleared");
    return;
  }
  const std::vector<std::string> terms = dictionary_terms(engine.dictionary);
  engine.cleanup_endpoint = endpoint_client_for(engine, *record, build_cleanup_prompt(repair_prompt(), terms));
  const bool external = engine.cleanup_endpoint->external;
  engine_log(engine, std::format("byo: cleanup endpoint set kind={} external={}", locality_word(external), external));
}

void set_stt_endpoint(Engine& engine, const std::optional<EndpointRecord>& record) {
  if (!record) {
    engine.stt_endpoint.reset();
    engine_log(engine, "byo: stt endpoint cleared");
    return;
  }
  // Built the same way as the clean-up client, but with no system prompt.
  engine.stt_endpoint = endpoint_client_for(engine, *record, "");
  const bool external = engine.stt_endpoint->external;
  engine_log(engine, std::format("byo: stt endpoint set kind={} external={}", locality_word(external), external));
}

std::expected<void, EngineError> store_cpu_benchmark(Engine& engine, std::uint64_t milliseconds) {
  return store_member(engine, [&](Settings& settings) { settings.cpu_benchmark_ms = milliseconds; });
}

// Named stores the name, and the remaining kind stores none. Comparing with the engine's copy
// first means an unchanged value never touches the file.
std::expected<void, EngineError> store_gpu_backend(Engine& engine, const ObservedGpuBackend& observed) {
  if (observed.kind == ObservedGpuBackend::Kind::NotObserved) return {};
  const std::optional<std::string> backend =
      observed.kind == ObservedGpuBackend::Kind::Named ? std::optional(observed.name) : std::nullopt;
  if (backend == engine.settings.gpu_backend) return {};
  return store_member(engine, [&](Settings& settings) { settings.gpu_backend = backend; });
}

// Any input format is downmixed and resampled to 16 kHz mono first. Unlike a dictation, a failure
// here arms no retry.
std::expected<std::string, EngineError> benchmark_transcribe(Engine& engine, std::span<const float> samples,
                                                             std::uint16_t channels, std::uint32_t sample_rate) {
  const std::vector<float> mono = resample_to_16k(samples, channels, sample_rate);
  auto text = transcribe_text(engine.whisper, mono, static_cast<int>(engine.decode_threads), Language::English,
                              std::nullopt);
  if (!text) return std::unexpected(std::move(text.error()));
  return collapse_whitespace(*text);
}

// last_recorded_text is cleared whether or not the removal works, so a second call returns false.
// An error from the history is logged and counts as not removed.
bool remove_refused_history_entry(Engine& engine) {
  const std::optional<std::string> text = std::exchange(engine.last_recorded_text, std::nullopt);
  if (!text) return false;
  const std::expected<bool, EngineError> taken = take_back_newest_history_entry(engine.history, *text);
  if (!taken) {
    engine_log(engine, std::format("history: refused entry NOT removed ({})", fmt_engine_error(taken.error())));
    return false;
  }
  engine_log(engine, std::format("history: refused entry removed={}", *taken));
  return *taken;
}

void engine_log(const Engine& engine, std::string_view line) { append_log_line(engine.log, line); }

}  // namespace sprelo
