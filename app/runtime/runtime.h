#pragma once
// The runtime thread once it is live: its message loop and everything it
// does with a message. Presses and releases of the hotkey make the dictation
// cycle (record or refuse; stop, process and deliver the text to exactly one
// place; join consecutive dictations with a space; keep a failed delivery for
// a retry; notices; the rating outcomes), a settings save is applied live (the
// record as it was written, whether or not the file can be read back then), a
// voice note is written, the timers feed the level to the pill, hide notices,
// drop an expired retry and try again what history.json is owed, which is
// tried once more as the loop ends. Only the runtime thread touches any of it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/runtime/history_retry.h"
#include "app/runtime/runtime_pill.h"
#include "core/base/event_sink.h"
#include "core/engine/engine.h"
#include "core/engine/pipeline.h"
#include "core/store/written_record.h"
#include "winshell/credentials.h"
#include "winshell/event_loop.h"
#include "winshell/foreground.h"
#include "winshell/hook_thread.h"
#include "winshell/key_state.h"
#include "winshell/secure_field.h"
#include "winshell/text_delivery.h"
#include "winshell/window_handle.h"

namespace sprelo {

inline constexpr std::chrono::milliseconds LEVEL_PERIOD{40};
inline constexpr std::chrono::milliseconds NOTICE_PERIOD{4000};
inline constexpr std::chrono::milliseconds RETRY_EXPIRY_PERIOD{60000};
// How long the press waits to learn whether the focus is a password field.
inline constexpr std::chrono::milliseconds PRESS_SECURE_FIELD_BUDGET{250};
// A dictation into the same window within this many whole seconds may be joined by a space.
inline constexpr std::chrono::seconds JOIN_WINDOW{30};
// The virtual-key code of either Shift key.
inline constexpr std::uint32_t SHIFT_KEY = 0x10;

// The desktop the dictation cycle works with; every piece outlives the loop.
struct CycleDesktop {
  RuntimePill& pill;
  Desktop& desktop;
  SecureFieldDetector& secure_field;
  TextDelivery& delivery;
  KeyState& keys;  // Shift at the press
  CredentialStore& credentials;
};

// The writes of "settings.json" and "dictionary.json" in this process that
// the settings and custom words the runtime runs under reflect: a record
// saved after them is applied as it was saved.
struct AppliedWrites {
  WriteCount settings = 0;
  WriteCount words = 0;
};

// What the cycle remembers between dictations.
struct CycleState {
  std::optional<std::chrono::steady_clock::time_point> last_insert_at;
  std::optional<WindowHandle> last_target;
  bool last_ended_nonspace = false;
  std::uint64_t other_keys_at_insert = 0;  // hotkey_real_presses right after the last insertion
  bool skip_release = false;               // the press was refused
  bool test_press = false;                 // the press only told the hotkey step it came
};

class Runtime {
 public:
  // `hook` is null when no hook thread runs (no microphone); `applied` is
  // what the engine started with; `trace`, when given, notes each
  // dictation's stages for a measurement.
  Runtime(Engine& engine, EventLoop& loop, const CycleDesktop& desktop, EventSink& events, HookThread* hook,
          AppliedWrites applied, PipelineTrace* trace = nullptr);

  // Takes messages until the loop ends, then tries once more what
  // history.json is owed.
  void run();
  // Handles one message to its end.
  void handle(const LoopMessage& message);

 private:
  // The dictation cycle.
  void on_hotkey_state(std::uint64_t wparam);
  void press();
  ListeningPill listening_pill(bool shifted) const;
  void release();
  void deliver(std::string text, bool self_test, std::chrono::steady_clock::time_point released);
  void insert(std::string text, const ForegroundInfo& target, std::chrono::steady_clock::time_point released);
  // Keeps the text for a tap of the hotkey and shows the notice that says so.
  void keep_for_retry(std::string text, std::string notice);
  void keep_from_own_window(std::string text);
  void record_rating_outcome(bool succeeded);

  // The rest of the loop.
  void show_notice(std::string text);
  void on_posted(const LoopMessage& message);
  void on_timer(std::uint32_t id);
  void apply_saved_settings();
  void apply_saved_words();
  // Applies the newest settings record; gives the line that says so, or
  // nothing when none could be taken.
  std::optional<std::string> apply_saved_record();
  void run_voice_note();

  Engine& engine_;
  EventLoop& loop_;
  CycleDesktop desktop_;
  EventSink& events_;
  HookThread* hook_;
  PipelineTrace* trace_;
  InjectOptions inject_;
  bool bidi_;
  CycleState cycle_;
  // Set after a voice note held the thread, until its marker comes back:
  // presses queued meanwhile are refused rather than recorded late.
  bool refusing_queued_presses_ = false;
  AppliedWrites applied_;
  HistoryRetry history_retry_;
};

// The language code of the capture: the engine's override, else its primary language.
std::string capture_language_code(const Engine& engine);

}  // namespace sprelo
