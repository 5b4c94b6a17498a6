#pragma once
// The runtime thread as the scenario tests run it: the real runtime with the
// real engine (a tiny test model, the stand-in microphone at 48 kHz stereo)
// in a fresh data directory, on its own thread, over the stand-in loop with
// its hand-moved clock, the stand-in desktop, clipboard, keys and hook, a
// pill that records what it shows and a sink that records the events. Each
// step is followed by a wait until the runtime sits idle again.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/runtime/runtime_thread.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "core/text/utf16.h"
#include "tests/support/assets.h"
#include "tests/support/files.h"
#include "tests/support/log_lines.h"
#include "tests/support/pipeline_rig.h"
#include "tests/support/standin_audio_host.h"
#include "winshell/hotkey_edge.h"
#include "winshell/standin/key_state.h"
#include "winshell/standin/keyboard_hook.h"
#include "winshell/standin/memory_clipboard.h"
#include "winshell/standin/memory_credential_store.h"
#include "winshell/standin/recording_key_input.h"
#include "winshell/standin/standin_desktop.h"
#include "winshell/standin/standin_event_loop.h"

namespace sprelo::testing {

// What the pill was told, one word per change: "listening EN ⇧UR" (with
// " amber" when the dictation leaves the machine), "notice {text}", "hidden".
class RecordingPill final : public RuntimePill {
 public:
  std::expected<void, std::string> open() override {
    if (open_error) return std::unexpected(*open_error);
    return {};
  }
  void show_listening(const ListeningPill& pill) override {
    std::string word = "listening " + pill.badge;
    if (!pill.detail.empty()) word += " " + pill.detail;
    if (pill.external) word += " amber";
    states.push_back(word);
  }
  void set_level(float) override { ++levels; }
  void show_notice(std::string text) override { states.push_back("notice " + text); }
  void hide() override { states.push_back("hidden"); }

  std::optional<std::string> open_error;
  std::vector<std::string> states;
  int levels = 0;
};

// Events the pages took; told to, it stands for a page that has gone, which
// takes nothing.
class RecordingEvents final : public EventSink {
 public:
  bool emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    if (refusing_) return false;
    events_.push_back(std::string(event) + " " + std::string(payload));
    return true;
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void refuse() {
    std::lock_guard lock(mutex_);
    refusing_ = true;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  bool refusing_ = false;
};

// The clipboard in memory, noting every text put on it: what was pasted.
class WatchedClipboard final : public Clipboard {
 public:
  bool open() override { return inner.open(); }
  void close() override { inner.close(); }
  std::vector<ClipboardFormat> formats() override { return inner.formats(); }
  std::expected<std::vector<std::uint8_t>, ClipboardReadError> read(ClipboardFormat format,
                                                                    std::size_t limit) override {
    return inner.read(format, limit);
  }
  void empty() override { inner.empty(); }
  bool set(ClipboardFormat format, std::span<const std::uint8_t> bytes) override {
    if (format == CLIPBOARD_UNICODE_TEXT) {
      std::u16string units;
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
      while (!units.empty() && units.back() == u'\0') units.pop_back();
      pasted.push_back(utf8_from_utf16(units));
    }
    return inner.set(format, bytes);
  }
  std::uint32_t sequence_number() override { return inner.sequence_number(); }
  ClipboardFormat register_format(std::string_view name) override { return inner.register_format(name); }

  MemoryClipboard inner;
  std::vector<std::string> pasted;
};

// The window of another program that takes dictations in the tests.
inline constexpr WindowHandle WRITER_WINDOW{0x1001};
inline constexpr WindowHandle OTHER_WINDOW{0x2002};
inline constexpr std::uint32_t WRITER_PROCESS = 4242;

class RuntimeRig {
 public:
  // Settings as a user has them, with the test model pinned and the machine measured.
  static Settings test_settings(const char* model = ENGLISH_MODEL) {
    Settings settings = default_settings();
    // Absolute on every system: on Windows the shared folder needs its drive.
    settings.model = std::filesystem::absolute(asset_path(model)).string();
    settings.cpu_benchmark_ms = 1000;
    settings.stt_threads = 2;
    return settings;
  }

  explicit RuntimeRig(std::optional<Settings> settings = test_settings()) {
    if (settings) {
      EXPECT_TRUE(write_settings(*settings, dir_.path()));
    }
    set_session_languages("en", std::nullopt);
    publish_engine_model_choice(std::nullopt);  // no runtime has read its settings yet
    armed_routes().hotkey_test = false;
    armed_routes().self_test = false;
    armed_routes().try_it = false;
    desktop.image_paths[WRITER_PROCESS] = "C:\\Program Files\\Writer\\writer.exe";
    front(WRITER_WINDOW, WRITER_PROCESS);
    keyboard_input.keyboard = &keys;
  }

  ~RuntimeRig() { stop(); }

  // Starts the runtime thread.
  void launch() {
    const auto tell = [this] { std::call_once(told_once_, [&] { told_.set_value(); }); };
    thread_ = std::thread(runtime_thread_main,
                          RuntimeStart{.data_dir = dir_.path(),
                                       .events = events,
                                       .on_hotkey_live = [this, tell] { live = true; tell(); },
                                       .on_runtime_ended =
                                           [this, tell](std::string reason) {
                                             ended_reason = std::move(reason);
                                             tell();
                                           },
                                       .job_guard_status = job_guard_status,
                                       .desktop = {.open_event_loop = [this] { return opened_loop(); },
                                                   .pill = pill,
                                                   .desktop = desktop,
                                                   .secure_field = secure_field,
                                                   .delivery = delivery,
                                                   .keys = keys,
                                                   .hook = hook,
                                                   .hook_keys = [] { return std::make_unique<StandinKeyState>(); },
                                                   .credentials = credentials,
                                                   .audio_host = opening_host_},
                                       .program_folder = dir_.path() / "program",
                                       .clock = loop->clock()});
  }
  // Waits until the runtime has called the tray: live, or dictation off.
  void wait_told() { told_.get_future().wait(); }
  // Starts the runtime and waits until its loop sits idle.
  void start() {
    launch();
    wait_told();
    loop->settle();
  }

  // Ends the loop and waits for the thread.
  void stop() {
    if (!thread_.joinable()) return;
    loop->quit();
    thread_.join();
  }

  // --- Steps -------------------------------------------------------------------
  void post(std::uint32_t message, std::uint64_t wparam = 0) {
    ASSERT_TRUE(loop->post_message(message, wparam, 0));
  }
  void press(bool shift = false) {
    keys.set_down(0x10, shift);
    post(MSG_HOTKEY_STATE, 1);
    loop->settle();
    keys.set_down(0x10, false);
  }
  void say(const std::vector<float>& mono) {
    host.hear(as_48k_stereo(mono));
    host.settle();
  }
  void release() {
    post(MSG_HOTKEY_STATE, 0);
    loop->settle();
  }
  void advance(std::chrono::milliseconds by) {
    loop->advance(by);
    loop->settle();
  }
  void front(WindowHandle window, std::uint32_t process) {
    desktop.foreground = window;
    desktop.foreground_process = process;
  }
  void front_own() { front(WindowHandle{0x5150}, desktop.own_process); }
  // Writes the settings and tells the runtime, as a save from the settings window does.
  void save_settings(const Settings& settings) {
    ASSERT_TRUE(write_settings(settings, dir_.path()));
    post(MSG_SETTINGS_CHANGED);
    loop->settle();
  }

  // --- What happened -------------------------------------------------------------
  const std::filesystem::path& data_dir() const { return dir_.path(); }
  std::vector<std::string> log() const { return logged_messages(log_file_path(dir_.path())); }

  // The runtime's own lines of the dictation cycle and live settings since
  // the last look, with an insertion's detail shown as "[...]".
  std::vector<std::string> cycle_lines() {
    static const std::vector<std::string> kept = {"hotkey: start", "hotkey: stop", "hotkey: test",
                                                  "hotkey: press refused", "hotkey: capture", "hotkey: hook",
                                                  "press: ", "inject: ", "b5.4: ", "retry: ", "settings: ",
                                                  "byo: ", "voice note: ", "pipeline: "};
    static const std::vector<std::string> engine_own = {"pipeline: audio=", "pipeline: refused:",
                                                        "pipeline: rejected:", "pipeline: nothing heard",
                                                        "pipeline: quiet-capture"};
    static const std::regex detail(R"( \[.*\]$)");
    const std::vector<std::string> all = log();
    std::vector<std::string> lines;
    for (std::size_t i = seen_; i < all.size(); ++i) {
      const std::string& line = all[i];
      const auto starts = [&](const std::string& prefix) { return line.starts_with(prefix); };
      if (std::ranges::any_of(kept, starts) && std::ranges::none_of(engine_own, starts)) {
        lines.push_back(std::regex_replace(line, detail, " [...]"));
      }
    }
    seen_ = all.size();
    return lines;
  }
  // Forgets the lines so far (those of the start).
  void skip_lines() { seen_ = log().size(); }

  TempDir dir_;
  std::shared_ptr<StandinEventLoop> loop = std::make_shared<StandinEventLoop>();
  RecordingPill pill;
  RecordingEvents events;
  StandinDesktop desktop;
  WatchedClipboard clipboard;
  StandinKeyState keys;
  RecordingKeyInput keyboard_input;
  SecureFieldDetector secure_field{desktop};
  TextDelivery delivery{clipboard, keyboard_input, keys, secure_field, [](std::chrono::milliseconds) {}};
  std::shared_ptr<StandinKeyboardHook> hook = std::make_shared<StandinKeyboardHook>();
  MemoryCredentialStore credentials;
  StandinAudioHost host;
  std::optional<std::string> job_guard_status;
  bool fail_window = false;

  // Runs on the runtime thread as it opens its window: after it read the
  // settings and started the engine, before the window is published.
  std::function<void()> on_loop_opening;
  // Runs on the runtime thread as the engine opens the microphone: after the
  // runtime read the settings and loaded the speech model, before it
  // publishes the loaded model.
  std::function<void()> on_engine_starting;

  std::atomic<bool> live{false};
  std::optional<std::string> ended_reason;

 private:
  // The stand-in microphone, with the engine's first look for it announced.
  class OpeningHost final : public AudioHost {
   public:
    OpeningHost(AudioHost& inner, std::function<void()>& on_first_open)
        : inner_(inner), on_first_open_(on_first_open) {}
    std::unique_ptr<AudioInputDevice> default_input_device() override {
      if (const std::function<void()> announce = std::exchange(on_first_open_, nullptr)) announce();
      return inner_.default_input_device();
    }

   private:
    AudioHost& inner_;
    std::function<void()>& on_first_open_;
  };

  std::shared_ptr<EventLoop> opened_loop() {
    if (on_loop_opening) on_loop_opening();
    if (fail_window) return nullptr;
    return loop;
  }

  OpeningHost opening_host_{host, on_engine_starting};
  std::promise<void> told_;
  std::once_flag told_once_;
  std::thread thread_;
  std::size_t seen_ = 0;
};

}  // namespace sprelo::testing
