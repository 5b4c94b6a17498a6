#include "app/runtime/runtime.h"

#include <format>
#include <utility>

#include "app/runtime/own_endpoints.h"
#include "app/runtime/runtime_texts.h"
#include "app/voice_note.h"
#include "core/cleanup/dictionary.h"
#include "core/engine/pipeline.h"
#include "core/store/history.h"
#include "core/store/settings_file.h"
#include "core/text/languages.h"
#include "winshell/hotkey_edge.h"
#include "winshell/hotkey_text.h"

namespace sprelo {

std::string capture_language_code(const Engine& engine) {
  if (engine.language_override) return *engine.language_override;
  return std::string(language_code(engine.settings.primary_language));
}

Runtime::Runtime(Engine& engine, EventLoop& loop, const CycleDesktop& desktop, EventSink& events, HookThread* hook,
                 AppliedWrites applied, PipelineTrace* trace)
    : engine_(engine),
      loop_(loop),
      desktop_(desktop),
      events_(events),
      hook_(hook),
      trace_(trace),
      inject_{.restore_delay_ms = engine.settings.restore_delay_ms},
      bidi_(engine.settings.bidi_isolation),
      applied_(applied),
      history_retry_(loop) {
  cycle_.other_keys_at_insert = hotkey_real_presses();
}

void Runtime::run() {
  while (const std::optional<LoopMessage> message = loop_.wait()) handle(*message);
  (void)finish_owed_history_changes();
}

void Runtime::handle(const LoopMessage& message) {
  if (message.kind == LoopMessage::Kind::Timer) {
    on_timer(message.timer);
  } else {
    on_posted(message);
  }
  // A deletion or take-back the message made may not have reached the file.
  history_retry_.arm_if_owed();
}

void Runtime::on_posted(const LoopMessage& message) {
  switch (message.message) {
    case MSG_RUN_VOICE_NOTE: run_voice_note(); break;
    case MSG_VOICE_NOTE_DONE: refusing_queued_presses_ = false; break;
    case MSG_SETTINGS_CHANGED: apply_saved_settings(); break;
    case MSG_HOTKEY_EDGE_REPORT: engine_log(engine_, format_hotkey_edge(message.wparam, message.lparam)); break;
    case MSG_HOTKEY_STATE: on_hotkey_state(message.wparam); break;
    default: break;
  }
}

void Runtime::show_notice(std::string text) {
  desktop_.pill.show_notice(std::move(text));
  loop_.set_timer(TIMER_NOTICE, NOTICE_PERIOD);
}

void Runtime::on_timer(std::uint32_t id) {
  switch (id) {
    case TIMER_LEVEL: desktop_.pill.set_level(input_level(engine_)); break;
    case TIMER_NOTICE:
      loop_.kill_timer(TIMER_NOTICE);
      desktop_.pill.hide();
      break;
    case TIMER_RETRY_EXPIRY:
      loop_.kill_timer(TIMER_RETRY_EXPIRY);
      clear_retry(engine_);
      break;
    case TIMER_HISTORY_RETRY: history_retry_.on_tick(); break;
    default: break;
  }
}

void Runtime::run_voice_note() {
  if (!run_voice_note_job(engine_)) return;
  // Hotkey presses that came while the note held the thread sit in the queue
  // before this marker; their speech is gone, so they are refused, not recorded.
  refusing_queued_presses_ = loop_.post_message(MSG_VOICE_NOTE_DONE, 0, 0);
}

// The settings and custom words saved since the last ones applied, each as
// it was written: a file that cannot be read back at this moment does not
// keep a saved change from the next dictation. Only a store with nothing
// saved since is read again; when that read fails, the running settings are
// kept. What lives outside settings.json (the endpoints' stored records, the
// history file) is taken again either way: the message may be about them.
void Runtime::apply_saved_settings() {
  // The words first: the clean-up endpoint's prompt names them.
  apply_saved_words();
  const std::optional<std::string> applied_line = apply_saved_record();
  reload_history(engine_);
  renew_cleanup_endpoint(engine_, desktop_.credentials);
  sync_stt_endpoint(engine_, desktop_.credentials);
  if (applied_line) engine_log(engine_, *applied_line);
}

void Runtime::apply_saved_words() {
  auto words = newest_dictionary(engine_.data_dir, applied_.words);
  if (!words) {
    engine_log(engine_, std::format("settings: custom words reload FAILED ({}) — keeping the running ones",
                                    fmt_engine_error(words.error())));
    return;
  }
  applied_.words = words->writes;
  set_dictionary_entries(engine_, std::move(words->record.entries));
}

std::optional<std::string> Runtime::apply_saved_record() {
  auto newest = newest_settings(engine_.data_dir, applied_.settings);
  if (!newest) {
    engine_log(engine_, std::format("settings: reload FAILED ({}) — keeping the running configuration",
                                    fmt_engine_error(newest.error())));
    return std::nullopt;
  }
  applied_.settings = newest->writes;
  Settings settings = std::move(newest->record);
  inject_.restore_delay_ms = settings.restore_delay_ms;
  bidi_ = settings.bidi_isolation;

  const std::string hotkey_name = hotkey_display_name(settings.hotkey.vk, settings.hotkey.vk2);
  apply_hotkey(hotkey_state(), settings.hotkey);
  if (hook_ != nullptr) engine_log(engine_, hook_reinstalled_line(reinstall_hook(*hook_), hook_priority_raised()));

  const bool bidi = settings.bidi_isolation;
  const bool restart_owed = apply_engine_settings(engine_, std::move(settings));
  return applied_live_line(hotkey_name, bidi, restart_owed);
}

}  // namespace sprelo
