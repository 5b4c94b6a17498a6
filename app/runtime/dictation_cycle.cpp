// The dictation cycle of the runtime: what a press and a release of the
// hotkey do, and where the finished text goes.

#include <format>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/runtime/runtime.h"
#include "app/runtime/runtime_texts.h"
#include "core/engine/pipeline.h"
#include "core/store/rating.h"
#include "core/store/runtime_services.h"
#include "core/store/unix_time.h"
#include "core/text/unicode.h"
#include "winshell/hotkey_edge.h"
#include "winshell/rtl_embedding.h"

namespace sprelo {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Counts Unicode scalar values rather than bytes, and is used only for the log lines.
std::size_t char_count(std::string_view text) { return to_scalars(text).size(); }

// Empty text starts with nothing, so it never takes a joining space.
bool starts_with_white_space(std::string_view text) {
  const std::u32string scalars = to_scalars(text);
  return !scalars.empty() && is_white_space(scalars.front());
}

// Empty text gives false, so an empty insertion never lets the next one join it.
bool ends_with_non_white_space(std::string_view text) {
  const std::u32string scalars = to_scalars(text);
  return !scalars.empty() && !is_white_space(scalars.back());
}

// The dictation leaves the machine: its transcription or its clean-up goes to
// an own endpoint that is not on this computer.
bool leaves_machine(const Engine& engine) {
  // Each side counts only when its own endpoint is switched on, exists and is marked external.
  const bool stt = engine.settings.byo.stt && engine.stt_endpoint && engine.stt_endpoint->external;
  const bool cleanup = engine.settings.byo.cleanup && engine.cleanup_endpoint && engine.cleanup_endpoint->external;
  return stt || cleanup;
}

}  // namespace

// A wparam of 1 is a press; every other value is taken as a release.
void Runtime::on_hotkey_state(std::uint64_t wparam) {
  const bool start = wparam == 1;
  engine_log(engine_, std::format("hotkey: {} (lost-ups repaired so far: {})", start ? "start" : "stop",
                                  hotkey_repairs()));
  if (start) {
    press();
  } else {
    release();
  }
}

// A notice already on the pill keeps its timer until the press changes the
// pill: a press that ends without touching it must not leave it up for good.
void Runtime::press() {
  // The first-run test press only reports the Shift state and records nothing; test_press makes
  // the matching release return at once.
  if (armed_routes().hotkey_test.load()) {
    engine_log(engine_, "hotkey: test press for the first-run hotkey step");
    events_.emit("hotkey-test-fired", nlohmann::json{{"shifted", desktop_.keys.is_down(SHIFT_KEY)}}.dump());
    cycle_.test_press = true;
    return;
  }
  // Every refusal sets skip_release, so the matching release neither stops a capture nor runs the
  // pipeline.
  if (refusing_queued_presses_) {
    engine_log(engine_, "hotkey: press refused, a voice note was being written when it came");
    show_notice(notice_busy_voice_note());
    cycle_.skip_release = true;
    return;
  }
  // Only a Detected answer within PRESS_SECURE_FIELD_BUDGET refuses; any other status goes on to
  // record.
  if (desktop_.secure_field.secure_field_status(PRESS_SECURE_FIELD_BUDGET) == SecureFieldStatus::Detected) {
    engine_log(engine_, "b5.4: hotkey over a secure field — nothing recorded");
    show_notice(notice_secure_field());
    cycle_.skip_release = true;
    return;
  }

  // Shift picks the session's secondary language for this press only, otherwise the primary one,
  // and the model check below runs for that choice.
  const bool shifted = desktop_.keys.is_down(SHIFT_KEY);
  set_language_override(engine_, shifted ? session_secondary_language() : session_primary_language());
  if (auto refused = check_language_model(engine_); !refused) {
    engine_log(engine_, std::format("press: refused before capture ({})", fmt_engine_error(refused.error())));
    // An error that has no notice refuses silently, leaving only the log line.
    if (auto notice = notice_for_error(refused.error())) show_notice(std::move(*notice));
    cycle_.skip_release = true;
    return;
  }

  // The notice timer is killed only here, where the pill is about to change to listening.
  loop_.kill_timer(TIMER_NOTICE);
  desktop_.pill.show_listening(listening_pill(shifted));
  loop_.set_timer(TIMER_LEVEL, LEVEL_PERIOD);
  // A failed start still leaves skip_release false, so the release goes on through finish_capture
  // and the pipeline.
  if (auto started = start_capture(engine_); !started) {
    engine_log(engine_, std::format("hotkey: capture start FAILED: {}", fmt_engine_error(started.error())));
    loop_.kill_timer(TIMER_LEVEL);
    show_notice(notice_capture_failed());
  }
  cycle_.skip_release = false;
}

ListeningPill Runtime::listening_pill(bool shifted) const {
  // The badge names the capture language. When a secondary language exists and Shift is not held,
  // the detail shows ⇧ with the tag that a shifted press would use.
  ListeningPill pill{.badge = pill_language_tag(capture_language_code(engine_)), .detail = {},
                     .external = leaves_machine(engine_)};
  if (const auto secondary = session_secondary_language(); secondary && !shifted) {
    pill.detail = "⇧" + pill_language_tag(*secondary);
  }
  return pill;
}

void Runtime::release() {
  // std::exchange reads and clears each flag in one step, so a skipped release never carries over
  // into the next cycle.
  if (std::exchange(cycle_.test_press, false)) return;
  if (std::exchange(cycle_.skip_release, false)) return;

  loop_.kill_timer(TIMER_LEVEL);
  desktop_.pill.hide();
  if (auto finished = finish_capture(engine_); !finished) {
    engine_log(engine_, std::format("hotkey: capture stop FAILED: {}", fmt_engine_error(finished.error())));
    show_notice(notice_capture_failed());
  }

  // Taken before the pipeline runs, so the end-to-end time logged at insertion includes the
  // processing.
  const auto released = engine_.clock();
  const bool self_test = armed_routes().self_test.load();
  auto text = self_test ? process_self_test_capture(engine_, trace_) : process_capture(engine_, trace_);
  if (!text) {
    engine_log(engine_, std::format("pipeline: {}", fmt_engine_error(text.error())));
    // A failed pipeline counts as an unsuccessful use for the rating rule.
    record_rating_outcome(false);
    // A pending retry takes the place of the error's own notice and starts the expiry timer.
    if (retry_pending(engine_)) {
      loop_.set_timer(TIMER_RETRY_EXPIRY, RETRY_EXPIRY_PERIOD);
      show_notice(notice_transcribe_retry());
    } else if (auto notice = notice_for_error(text.error())) {
      show_notice(std::move(*notice));
    }
    return;
  }
  deliver(std::move(*text), self_test, released);
}

void Runtime::deliver(std::string text, bool self_test, std::chrono::steady_clock::time_point released) {
  const ForegroundInfo target = foreground_snapshot(desktop_.desktop);
  const bool own_in_front = is_own_process(target, desktop_.desktop);
  // The self-test route takes the text only while the own window is in front; otherwise the
  // self-test stays armed and the text goes through the checks below.
  if (self_test && own_in_front) {
    armed_routes().self_test.exchange(false);
    engine_log(engine_, std::format("pipeline: {} chars to the self-test card", char_count(text)));
    // When emit answers false, no page took the event, and the text is kept for a tap instead.
    if (events_.emit("self-test-result",
                     nlohmann::json{{"text", text}, {"code", capture_language_code(engine_)}}.dump())) {
      return;
    }
    engine_log(engine_, "pipeline: the self-test card did not take it");
    keep_from_own_window(std::move(text));
    return;
  }
  // The exchange disarms the try-it route on its first result, whether or not the box takes it.
  if (own_in_front && armed_routes().try_it.exchange(false)) {
    engine_log(engine_, std::format("pipeline: {} chars to the try-it box", char_count(text)));
    if (events_.emit("try-it-result",
                     nlohmann::json{{"text", text}, {"language", pill_language_tag(capture_language_code(engine_))}}
                         .dump())) {
      return;
    }
    engine_log(engine_, "pipeline: the try-it box did not take it");
    keep_from_own_window(std::move(text));
    return;
  }
  if (own_in_front) {
    engine_log(engine_, "pipeline: foreground is sprelo itself — not injecting");
    keep_from_own_window(std::move(text));
    return;
  }
  // Windows drops our keys and paste into a window that runs above us while
  // still counting them as sent: nothing is tried, the text waits for a tap.
  if (!text.empty() && runs_above_us(target, desktop_.desktop)) {
    engine_log(engine_,
               std::format("pipeline: foreground {} runs at a higher integrity level — not injecting", target.exe_name));
    keep_for_retry(std::move(text), notice_elevated_retry());
    return;
  }
  insert(std::move(text), target, released);
}

void Runtime::insert(std::string text, const ForegroundInfo& target, std::chrono::steady_clock::time_point released) {
  const auto now = engine_.clock();
  // For example, if "Hello" went into the same window less than JOIN_WINDOW seconds ago, with no
  // real key pressed since, a new "world" becomes " world".
  const bool joins = cycle_.last_insert_at && duration_cast<seconds>(now - *cycle_.last_insert_at) < JOIN_WINDOW &&
                     hotkey_real_presses() == cycle_.other_keys_at_insert && cycle_.last_target == target.window &&
                     cycle_.last_ended_nonspace && !text.empty() && !starts_with_white_space(text);
  if (joins) text.insert(0, " ");
  // These are set from the joined text before injection, whatever the outcome turns out to be.
  cycle_.last_target = target.window;
  cycle_.last_ended_nonspace = ends_with_non_white_space(text);

  std::optional<std::string> wrapped;
  // Only the injected text is wrapped; the log count and the kept retry use the unwrapped text.
  if (bidi_ && !is_code_editor_exe(target)) wrapped = wrap_rtl_embedding(text);
  const InjectOutcome outcome = desktop_.delivery.inject_text(wrapped.value_or(text), target, inject_);
  // Snapshotting the press count after injection lets the next insert tell whether other keys came
  // in between.
  cycle_.other_keys_at_insert = hotkey_real_presses();
  cycle_.last_insert_at = engine_.clock();

  engine_log(engine_, std::format("inject: {} ms end-to-end; {} chars via {} into {} ok={} [{}]",
                                  duration_cast<milliseconds>(*cycle_.last_insert_at - released).count(),
                                  char_count(text), inject_method_name(outcome.via), target.exe_name, outcome.ok,
                                  outcome.detail));
  // A refusal drops any retry, removes the history entry it made and breaks the join chain, so the
  // next text never joins it.
  if (outcome.refused) {
    clear_retry(engine_);
    loop_.kill_timer(TIMER_RETRY_EXPIRY);
    record_rating_outcome(false);
    const bool removed = remove_refused_history_entry(engine_);
    engine_log(engine_,
               std::format("b5.4: injection refused into {}; history entry removed={}", target.exe_name, removed));
    show_notice(notice_secure_field());
    cycle_.last_target.reset();
    cycle_.last_ended_nonspace = false;
  } else if (outcome.ok) {
    clear_retry(engine_);
    loop_.kill_timer(TIMER_RETRY_EXPIRY);
    // Only a non-empty success counts as a success for the rating rule.
    record_rating_outcome(!text.empty());
  } else {
    record_rating_outcome(false);
    // Any other outcome keeps the text, so a tap of the hotkey can deliver it before the expiry
    // timer runs out.
    keep_for_retry(std::move(text), notice_not_inserted_retry());
  }
}

void Runtime::keep_for_retry(std::string text, std::string notice) {
  arm_text_retry(engine_, std::move(text));
  loop_.set_timer(TIMER_RETRY_EXPIRY, RETRY_EXPIRY_PERIOD);
  show_notice(std::move(notice));
}

// Kept like a failed insertion, with the reason: a tap of the hotkey in the
// intended window delivers it.
void Runtime::keep_from_own_window(std::string text) {
  // Empty text leaves nothing to keep, so only the notice shows.
  if (text.empty()) {
    show_notice(notice_self_focus());
  } else {
    keep_for_retry(std::move(text), notice_self_focus_retry());
  }
}

// A warning from the rating file goes to the engine log and never stops the dictation.
void Runtime::record_rating_outcome(bool succeeded) {
  if (auto warning = record_rating_outcome_file(engine_.data_dir, succeeded, unix_now_secs())) {
    engine_log(engine_, *warning);
  }
}

}  // namespace sprelo
