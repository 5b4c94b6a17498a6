#pragma once
// The process-wide values that the runtime thread and the commands share: the
// session's language pair, the runtime's mailbox, the one-shot model gate, the
// model choice of the engine and the record of its loaded speech model. Every
// operation here is safe from any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace sprelo {

// --- Dictation languages of the session -----------------------------------

// Replaces the primary language code, then the secondary one (each slot is
// replaced whole; the two are not one transaction). The codes are not checked.
void set_session_languages(std::string primary_code, std::optional<std::string> secondary_code);

// The primary language code; "en" while the slot is still empty.
std::string session_primary_language();

// The secondary language code, or none when there is no secondary language.
std::optional<std::string> session_secondary_language();

// --- The runtime thread's mailbox ----------------------------------------------

// Messages posted to the runtime thread, with the values of its window
// messages (WM_APP + 21 and WM_APP + 25; wParam and lParam are always 0).
inline constexpr std::uint32_t MSG_SETTINGS_CHANGED = 0x8000 + 21;
inline constexpr std::uint32_t MSG_RUN_VOICE_NOTE = 0x8000 + 25;
// The keyboard-hook thread posts to the runtime window itself: a start (wParam
// 1) or stop (0) of recording, and a report of each hotkey key edge (wParam
// the flag word, lParam the sequence number).
inline constexpr std::uint32_t MSG_HOTKEY_STATE = 0x8000 + 20;
inline constexpr std::uint32_t MSG_HOTKEY_EDGE_REPORT = 0x8000 + 22;
// The runtime posts this to itself after writing a voice note: hotkey presses
// queued before it arrived while the note held the thread, and are refused.
inline constexpr std::uint32_t MSG_VOICE_NOTE_DONE = 0x8000 + 26;

// Where messages for the runtime thread go: on Windows its hidden window.
// Posting never waits for an answer; it gives whether the message was queued
// (a full message queue refuses it).
class RuntimeWindow {
 public:
  virtual ~RuntimeWindow() = default;
  virtual bool post(std::uint32_t message) = 0;
};

// Publishes the runtime's window once it exists. The window must live for
// the rest of the process; a null pointer withdraws it.
void install_runtime_window(RuntimeWindow* window);

// Whether a runtime window has been published.
bool runtime_window_installed();

// Posts `message` to the runtime window; does nothing while none is
// published. Gives whether it was queued. A MSG_SETTINGS_CHANGED also leaves
// the settings-change mark, set before the window is looked up.
bool post_to_runtime(std::uint32_t message);

// Takes the settings-change mark: whether MSG_SETTINGS_CHANGED was posted
// since the last take. The runtime takes it before it reads the settings and
// again once its window is published, and then applies the saved settings
// when it was set, so that no change saved while it starts is lost.
bool take_settings_change_mark();

// --- The model gate --------------------------------------------------------------

// A latch of depth one: a signal stays pending until the next wait consumes
// it, several signals before one wait count as one, and each wait consumes
// the signal that released it.
class ModelGate {
 public:
  void signal();
  void wait();
  // The wait's form that never blocks: consumes a pending signal and gives
  // whether there was one.
  bool try_wait();

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool ready_ = false;
};

// Opens the process-wide model gate (after a model download or a model choice).
void signal_model_ready();

// Blocks until the process-wide model gate is open, then closes it again.
void wait_model_ready();

// Closes the process-wide model gate without blocking; gives whether it was open.
bool try_wait_model_ready();

// --- One-shot routes armed by the settings page ---------------------------------

// Set by the page's flag commands, read by the dictation cycle: a hotkey press
// that only tells the first-run guide it arrived, the next dictation as a
// self-test reading, the next dictation for the try-it box. Atomics, so any
// thread may set them; the cycle clears the last two with an exchange.
struct ArmedRoutes {
  std::atomic<bool> hotkey_test{false};
  std::atomic<bool> self_test{false};
  std::atomic<bool> try_it{false};
};

ArmedRoutes& armed_routes();

// --- The loaded speech model -------------------------------------------------------

// What the runtime thread publishes once its speech engine has started.
struct LoadedModelInfo {
  std::optional<std::string> file_name;  // the loaded model's file name, none when unknown

  bool operator==(const LoadedModelInfo&) const = default;
};

// The settings' model and thread count with which the runtime chooses and
// loads its speech model. The runtime publishes them as it reads them, under
// the settings writers' lock and before the load, and they stay published
// whether or not the load succeeds: from then on a saved change of either
// waits for a restart. A runtime that ends before it could read them
// publishes a choice marked `unread`: then no model loads until a restart,
// whatever is saved.
struct EngineModelChoice {
  std::optional<std::string> model;
  std::optional<std::int32_t> stt_threads;
  bool unread = false;

  bool operator==(const EngineModelChoice&) const = default;
};

// Publishes the runtime's choice; none stands for a runtime that has not
// read its settings yet.
void publish_engine_model_choice(std::optional<EngineModelChoice> choice);

// The published choice, or none while the runtime is still to read the
// settings it loads with (as while it waits for a first model).
std::optional<EngineModelChoice> engine_model_choice();

// Publishes the loaded model's record (under the record's write lock); none
// withdraws it, as when the engine has stopped.
void publish_loaded_model_info(std::optional<LoadedModelInfo> info);

// The published record, or none before the engine has started (no model runs).
std::optional<LoadedModelInfo> loaded_model_info();

// Whether the loaded speech model is multilingual; set after the engine started.
void set_loaded_model_multilingual(bool multilingual);
bool loaded_model_multilingual();

}  // namespace sprelo
