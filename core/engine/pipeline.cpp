/*
 * Runs one dictation from the pending samples to delivered text, and keeps the single retry a
 * failure leaves behind. process_capture times dictate, which resamples to 16 kHz, measures and
 * judges the capture, and checks the language against the model. It then transcribes through the
 * own endpoint or the local model, rejects empty, echoed or implausible text, runs clean-up and
 * records the history entry. A failed local decode arms a retry with audio, and callers arm one
 * with text. replay_retry_or feeds a retry back: text is returned as it is, while audio goes
 * through process_capture again with replaying set.
 */
#include "core/engine/pipeline.h"

#include <format>
#include <utility>
#include <variant>

#include "core/byo/transcribe.h"
#include "core/cleanup/guardrails.h"
#include "core/cleanup/rules.h"
#include "core/cleanup/rules_marks.h"
#include "core/engine/capture_verdict.h"
#include "core/speech/audio.h"
#include "core/speech/vad.h"
#include "core/store/settings_file.h"
#include "core/store/unix_time.h"
#include "core/text/unicode.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// Retry audio is already mono 16 kHz, so a replay hands it in declared as this format.
constexpr CaptureFormat RETRY_AUDIO_FORMAT{1, 16000};

// The time since `mark`, which moves on to now.
microseconds lap(const Engine& engine, TimePoint& mark) {
  const TimePoint now = engine.clock();
  return duration_cast<microseconds>(now - std::exchange(mark, now));
}

// Counts Unicode scalars, not bytes, for the chars= fields of the log.
std::size_t char_count(std::string_view text) { return to_scalars(text).size(); }

// The override of this dictation, else the primary language's code.
std::string dictation_code(const Engine& engine) {
  if (engine.language_override) return *engine.language_override;
  return std::string(language_code(engine.settings.primary_language));
}

bool needs_multilingual_model(std::optional<Language> language) {
  return language.has_value() && *language != Language::English;
}

bool own_stt_endpoint_in_use(const Engine& engine) {
  return engine.stt_endpoint.has_value() && engine.settings.byo.stt;
}

// The age is truncated to whole seconds before the comparison, so 2.9 s counts as 2 s.
bool is_live(const Engine& engine, const RetryPayload& payload) {
  return duration_cast<std::chrono::seconds>(engine.clock() - payload.armed_at) < RETRY_LIFETIME;
}

std::expected<std::string, EngineError> refused(EngineError error) { return std::unexpected(std::move(error)); }

// The voice-activity word of the capture line, and whether speech was found
// when the check ran at all.
std::pair<std::string, std::optional<bool>> check_voice_activity(Engine& engine, std::span<const float> audio) {
  // Without a model, the word carries the load error and speech stays unknown, so judge_capture
  // cannot return NoSpeech; a failed detection behaves the same way.
  if (!engine.vad) return {"unavailable:" + engine.vad_unavailable.value_or(""), std::nullopt};
  auto report = detect_speech(engine.vad, audio);
  if (!report) return {"failed:" + report.error(), std::nullopt};
  return {std::format("{} max_prob={:.3f} segments={} speech_ms={} took={}ms",
                      report->has_speech ? "speech" : "no-speech", report->max_prob, report->segments,
                      report->speech_ms, report->took_ms),
          report->has_speech};
}

// One local decode, logged; a failure arms the audio for a retry.
std::expected<Transcript, EngineError> decode_locally(Engine& engine, const std::vector<float>& audio,
                                                      Language language, std::string_view code,
                                                      std::optional<std::string_view> prompt,
                                                      const LocalDecode& decode) {
  auto transcript = decode(engine.whisper, audio, static_cast<int>(engine.decode_threads), language, prompt);
  // arm_audio_retry holds this audio only for a speech-model error outside a replay.
  if (!transcript) {
    arm_audio_retry(engine, audio, transcript.error());
    return transcript;
  }
  engine_log(engine, std::format("stt: no-speech min={:.3f} max={:.3f} language={}", transcript->no_speech_min,
                                 transcript->no_speech_max, code));
  return transcript;
}

// The own endpoint's transcript, or none after logging why it gave none.
std::optional<std::string> transcribe_by_endpoint(const Engine& engine, std::span<const float> audio,
                                                  std::string_view code) {
  // The clock is read before encode_wav, so ms= includes encoding the WAV.
  const TimePoint sent = engine.clock();
  const EndpointClient& client = *engine.stt_endpoint;
  const ChatOutcome outcome = transcribe_via_endpoint(client.agent, client, encode_wav(audio), code);
  // Anything but text makes the caller fall back to the local model. When outcome_kind gives none,
  // the log says too-long.
  if (outcome.kind() != ChatOutcome::Kind::Text) {
    engine_log(engine, std::format("stt: byo failed:{} falling back to the local model",
                                   outcome_kind(outcome).value_or("too-long")));
    return std::nullopt;
  }
  engine_log(engine, std::format("stt: byo ok ms={} chars={} language={}",
                                 duration_cast<milliseconds>(engine.clock() - sent).count(),
                                 char_count(outcome.text()), code));
  return outcome.text();
}

// The own endpoint wins only when its switch is on and one is installed. Otherwise the local
// server is chosen, and while that is null run_cleanup reports clean-up as unavailable.
const CleanupBackend* chosen_backend(const Engine& engine) {
  if (engine.settings.byo.cleanup && engine.cleanup_endpoint) return &*engine.cleanup_endpoint;
  return engine.local_llm.get();
}

std::expected<std::string, EngineError> dictate(Engine& engine, PipelineTrace& trace, const LocalDecode& decode) {
  // Cleared first, so a refused dictation leaves no earlier entry to be taken back.
  engine.last_recorded_text.reset();
  // Both the samples and the format are taken out, so each capture is processed once, whatever the
  // outcome.
  std::optional<std::vector<float>> captured = std::exchange(engine.pending_capture, std::nullopt);
  const std::optional<CaptureFormat> handed_in = std::exchange(engine.capture_format, std::nullopt);
  // No capture at all is treated like a tap: a live retry is replayed, otherwise the result is
  // too_short.
  if (!captured) return replay_retry_or(engine, EngineError::too_short(), &trace, decode);

  TimePoint mark = engine.clock();
  // Samples from the microphone come in its format; an engine without one only takes samples handed in.
  const CaptureFormat format =
      handed_in ? *handed_in : CaptureFormat{engine.capture->channels(), engine.capture->sample_rate()};
  std::vector<float> audio = resample_to_16k(*captured, format.channels, format.sample_rate);
  captured.reset();
  trace.resample = lap(engine, mark);
  // The check is on the resampled audio: 0.2 s recorded at 48 kHz is 9600 samples, which becomes
  // 3200 and counts as a tap.
  if (audio.size() < MIN_CAPTURE_SAMPLES) {
    // Only a tap of the hotkey asks for the held dictation again. Samples
    // handed in (a voice note) are just too short, and the retry stays for
    // the next tap; a replayed retry never gets here, being long enough.
    if (handed_in) return refused(EngineError::too_short());
    return replay_retry_or(engine, EngineError::too_short(), &trace, decode);
  }

  const CaptureMeasurements measured = measure_capture(audio);
  trace.measure = lap(engine, mark);
  const auto [vad_word, vad_found_speech] = check_voice_activity(engine, audio);
  trace.vad = lap(engine, mark);
  const CaptureVerdict verdict = judge_capture(measured, vad_found_speech);
  engine_log(engine, std::format("capture: {:.1f}s peak={:.1f} rms={:.1f} threshold={:.1f} dBFS verdict={} vad={}",
                                 measured.audio_seconds, measured.peak_dbfs, measured.rms_dbfs, QUIET_THRESHOLD_DBFS,
                                 capture_verdict_name(verdict), vad_word));
  // ExactZeros, DeadDevice and NoSpeech end here; Quiet goes on to transcription.
  if (is_silent_verdict(verdict)) {
    // For NoSpeech, the peak decides: speech-free audio peaking at −50 dBFS points to the device,
    // while a peak of −30 points to the room.
    const bool silent = device_silent(verdict, measured.peak_dbfs);
    engine_log(engine, std::format("pipeline: refused:silent-device samples={} ({}) device_silent={}", audio.size(),
                                   silence_reason(verdict), silent));
    return refused(EngineError::no_speech(silent));
  }

  // A capture that passes the silence checks drops any held retry, even if this dictation later
  // fails without arming a new one.
  engine.retry.reset();
  const std::string code = dictation_code(engine);
  const std::optional<Language> language = language_from_code(code);
  const bool multilingual = model_is_multilingual(engine);
  // This refusal applies only when the own endpoint will not transcribe. A code with no known
  // language passes as English.
  if (!multilingual && !own_stt_endpoint_in_use(engine) && needs_multilingual_model(language)) {
    engine_log(engine, std::format("pipeline: refused:english-only-model language={}", code));
    return refused(EngineError::english_only_model(*language));
  }

  // The vocabulary prompt is used only when the user has added entries.
  const std::optional<std::string> prompt =
      has_user_added_entries(engine.dictionary) ? dictionary_vocabulary(engine.dictionary) : std::nullopt;
  // whisper knows only the program's languages by name; any other code decodes as English.
  const Language decode_language = language.value_or(Language::English);
  const float seconds = measured.audio_seconds;

  std::optional<std::string> raw;
  if (own_stt_endpoint_in_use(engine)) {
    raw = transcribe_by_endpoint(engine, audio, code);
    // When the endpoint fails, the local fallback is still barred for a non-English language on an
    // English-only model.
    if (!raw && !multilingual && needs_multilingual_model(language)) {
      engine_log(engine, std::format("pipeline: refused:english-only-model language={} (endpoint fallback)", code));
      return refused(EngineError::english_only_model(*language));
    }
  }
  if (!raw) {
    auto transcript = decode_locally(engine, audio, decode_language, code, prompt, decode);
    if (!transcript) return refused(std::move(transcript.error()));
    raw = std::move(transcript->text);
    bool redecoded = false;
    // A prompted decode in the wrong script for the language is decoded again without the prompt.
    // A failure of either decode ends the dictation, after arming the audio retry.
    if (prompt && language && is_wrong_script_for_language(*raw, *language)) {
      engine_log(engine,
                 std::format("pipeline: vocabulary flipped the script, re-decoding unbiased language={}", code));
      auto unbiased = decode_locally(engine, audio, decode_language, code, std::nullopt, decode);
      if (!unbiased) return refused(std::move(unbiased.error()));
      raw = std::move(unbiased->text);
      redecoded = true;
    }
    // This lap covers both decodes.
    trace.decode = lap(engine, mark);
    trace.raw_text = *raw;
    // Only a prompted decode kept as it was is checked for echo; the unbiased decode had no prompt
    // to echo.
    if (prompt && !redecoded && is_vocabulary_echo(*raw, *prompt)) {
      engine_log(engine, std::format("pipeline: rejected:vocabulary-echo audio={:.1f}s raw_chars={} language={}",
                                     seconds, char_count(*raw), code));
      return refused(reclassify_quiet(engine, audio, EngineError::nothing_heard(false)));
    }
  } else {
    trace.decode = lap(engine, mark);
    trace.raw_text = *raw;
  }

  // Text from the endpoint and from the local model both meet here.
  if (!has_spoken_letters(*raw)) {
    engine_log(engine, std::format("pipeline: nothing heard audio={:.1f}s raw_chars={} language={}", seconds,
                                   char_count(*raw), code));
    return refused(reclassify_quiet(engine, audio, EngineError::nothing_heard(false)));
  }
  std::string stripped = strip_noise_annotations(*raw);
  trace.stripped_text = stripped;
  const std::vector<Language> languages = configured_languages(engine.settings);
  // Plausibility is judged against every configured language, not just this dictation's, and only
  // after noise annotations are stripped.
  if (check_script_plausible(stripped, languages) == GuardrailVerdict::Implausible) {
    engine_log(engine, std::format("pipeline: rejected:implausible audio={:.1f}s raw_chars={} language={}", seconds,
                                   char_count(stripped), code));
    return refused(reclassify_quiet(engine, audio, EngineError::wrong_language()));
  }

  // Times clean-up alone for the log line, apart from the trace's lap.
  const TimePoint cleanup_start = engine.clock();
  CleanupResult cleaned =
      run_cleanup(stripped, engine.dictionary.entries, engine.settings.cleanup, chosen_backend(engine), languages);
  trace.cleanup = lap(engine, mark);
  trace.rules_text = cleaned.rules_text;
  trace.stage = cleaned.stage;
  engine_log(engine, std::format("pipeline: audio={:.1f}s raw_chars={} chars={} stage={} cleanup_ms={}", seconds,
                                 char_count(stripped), char_count(cleaned.text), cleanup_stage_name(cleaned.stage),
                                 duration_cast<milliseconds>(engine.clock() - cleanup_start).count()));
  // This refusal passes true and is not reclassified as quiet, unlike the earlier ones.
  if (trim_white_space(cleaned.text).empty()) {
    engine_log(engine, "pipeline: nothing left after cleanup");
    return refused(EngineError::nothing_heard(true));
  }

  // A self-test returns its text without touching the history or last_recorded_text.
  if (engine.self_test) {
    engine_log(engine, "history: self-test reading not recorded");
    return std::move(cleaned.text);
  }
  // A failed record is only logged; the text is still delivered.
  if (auto recorded = record_history(engine.history, cleaned.text, unix_now_secs()); !recorded) {
    engine_log(engine, std::format("history: record failed ({})", fmt_engine_error(recorded.error())));
  }
  // Saved or owed to the next save, the entry is there to take back if the
  // text is refused.
  if (engine.history.enabled) engine.last_recorded_text = cleaned.text;
  trace.history = lap(engine, mark);
  return std::move(cleaned.text);
}

}  // namespace

// A null trace is replaced by a local one, so dictate can always write its stages. For an audio
// replay, the inner call resets this same trace, so the stages are the replay's while total, set
// last by the outer call, spans both runs.
std::expected<std::string, EngineError> process_capture(Engine& engine, PipelineTrace* trace,
                                                        const LocalDecode& decode) {
  PipelineTrace unused;
  PipelineTrace& kept = trace != nullptr ? *trace : unused;
  kept = {};
  const TimePoint start = engine.clock();
  auto result = dictate(engine, kept, decode);
  kept.total = duration_cast<microseconds>(engine.clock() - start);
  return result;
}

std::expected<std::string, EngineError> process_self_test_capture(Engine& engine, PipelineTrace* trace,
                                                                  const LocalDecode& decode) {
  // The flag is set only for this call and cleared afterwards, whatever the result.
  engine.self_test = true;
  auto result = process_capture(engine, trace, decode);
  engine.self_test = false;
  return result;
}

// Applies dictate's language test without any audio, honouring the override when one is set.
std::expected<void, EngineError> check_language_model(const Engine& engine) {
  if (model_is_multilingual(engine) || own_stt_endpoint_in_use(engine)) return {};
  const std::optional<Language> language = language_from_code(dictation_code(engine));
  if (needs_multilingual_model(language)) return std::unexpected(EngineError::english_only_model(*language));
  return {};
}

// Empty text is not held. The retry carries last_recorded_text, so a refused replay can take that
// history entry back, and it replaces any earlier retry.
void arm_text_retry(Engine& engine, std::string text) {
  if (text.empty()) return;
  engine_log(engine, std::format("retry: armed kind=text chars={}", char_count(text)));
  engine.retry =
      RetryPayload{.held = std::move(text), .armed_at = engine.clock(), .history_entry = engine.last_recorded_text};
}

void arm_audio_retry(Engine& engine, std::vector<float> audio, const EngineError& error) {
  // Only speech-model errors arm a retry, and never during a replay, so replayed audio that fails
  // again is not held a second time.
  if (error.kind() != EngineError::Kind::Stt || engine.replaying) return;
  engine_log(engine, std::format("retry: armed kind=audio samples={}", audio.size()));
  if (!audio.empty()) {
    engine.retry = RetryPayload{.held = std::move(audio), .armed_at = engine.clock(), .history_entry = std::nullopt};
  }
}

// An expired retry is dropped here, so this call both queries and prunes.
bool retry_pending(Engine& engine) {
  if (!engine.retry) return false;
  if (is_live(engine, *engine.retry)) return true;
  engine.retry.reset();
  return false;
}

void clear_retry(Engine& engine) { engine.retry.reset(); }

std::expected<std::string, EngineError> replay_retry_or(Engine& engine, EngineError outcome, PipelineTrace* trace,
                                                        const LocalDecode& decode) {
  // The retry is taken out before the check, so an expired one is discarded and a live one is used
  // once.
  std::optional<RetryPayload> payload = std::exchange(engine.retry, std::nullopt);
  if (!payload || !is_live(engine, *payload)) return refused(std::move(outcome));
  if (auto* text = std::get_if<std::string>(&payload->held)) {
    engine_log(engine, std::format("retry: replaying text chars={}", char_count(*text)));
    // Delivered now, the text is the dictation whose entry it carries.
    engine.last_recorded_text = std::move(payload->history_entry);
    return std::move(*text);
  }
  engine_log(engine, "retry: replaying audio");
  // With replaying set, a failed decode of this audio does not arm it again.
  engine.pending_capture = std::move(std::get<std::vector<float>>(payload->held));
  engine.capture_format = RETRY_AUDIO_FORMAT;
  engine.replaying = true;
  auto result = process_capture(engine, trace, decode);
  engine.replaying = false;
  return result;
}

// Measures the RMS again from the 16 kHz audio. At or above −47 dBFS the given error stands; below
// it, the refusal becomes quiet.
EngineError reclassify_quiet(const Engine& engine, std::span<const float> audio, EngineError outcome) {
  const float rms = rms_dbfs(audio);
  if (rms >= QUIET_THRESHOLD_DBFS) return outcome;
  engine_log(engine, std::format("pipeline: quiet-capture peak={:.1f} rms={:.1f} threshold={:.1f} dBFS",
                                 peak_dbfs(audio), rms, QUIET_THRESHOLD_DBFS));
  return EngineError::quiet();
}

// A verdict of None accepts the model's text as enhanced. Any other verdict keeps the rules text
// and records the verdict's word as the rejection.
CleanupResult check_guarded_text(std::string_view rules_text, std::string_view model_text,
                                 std::span<const Language> languages) {
  const GuardrailVerdict verdict = check_cleaned_text(rules_text, model_text, languages);
  if (verdict == GuardrailVerdict::None) {
    return {std::string(model_text), CleanupStage::enhanced(), std::string(rules_text)};
  }
  return {std::string(rules_text), CleanupStage::rejected(guardrail_verdict_word(verdict)), std::string(rules_text)};
}

CleanupResult run_cleanup(std::string_view text, std::span<const Entry> dictionary, const CleanupSetting& setting,
                          const CleanupBackend* backend, std::span<const Language> languages) {
  // The rules pass always runs first, and its text is the fallback for every other outcome.
  const std::string rules_text = apply_rules(
      text, dictionary,
      {.remove_fillers = setting.remove_fillers, .spoken_punctuation = setting.spoken_punctuation,
       .format_times = setting.format_times});
  CleanupResult result = [&]() -> CleanupResult {
    if (setting.level == CleanupLevel::Rules) return {rules_text, CleanupStage::rules(), rules_text};
    if (backend == nullptr) return {rules_text, CleanupStage::unavailable(), rules_text};
    // Rules text made only of white space is not sent to the model.
    if (trim_white_space(rules_text).empty()) return {rules_text, CleanupStage::rules(), rules_text};
    const ChatOutcome outcome = backend->clean(rules_text);
    switch (outcome.kind()) {
      case ChatOutcome::Kind::Text: return check_guarded_text(rules_text, outcome.text(), languages);
      case ChatOutcome::Kind::TooLong: return {rules_text, CleanupStage::skipped_too_long(), rules_text};
      // Other outcomes record failed with outcome_kind's word, or an empty word when it has none.
      default: return {rules_text, CleanupStage::failed(outcome_kind(outcome).value_or("")), rules_text};
    }
  }();
  // These rewrites apply to whichever text was chosen, the model's or the rules'.
  if (setting.strip_typographic_dashes) result.text = replace_typographic_dashes(result.text);
  result.text = normalize_fullwidth_punctuation(result.text);
  return result;
}

}  // namespace sprelo
