#pragma once
// The runtime thread: the shell's set-up hook starts it once, on a thread of
// its own, after the tray is up. It loads the settings, waits for a first
// speech model when none is installed, publishes the model and thread count
// it loads with, starts the speech engine, measures the machine once, starts
// the clean-up helpers the settings ask for, opens its hidden window, the
// pill and the keyboard-hook thread, publishes the window, applies the
// settings saved while it started, if any, and then runs every dictation
// until its loop ends. Whatever ends it early is written to the standard
// error stream and the diagnostic log and handed to the tray; without a
// microphone it stays up for voice notes and settings.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/runtime/runtime_pill.h"
#include "core/base/clock.h"
#include "core/base/event_sink.h"
#include "core/engine/pipeline.h"
#include "core/speech/audio_host.h"
#include "winshell/credentials.h"
#include "winshell/desktop.h"
#include "winshell/event_loop.h"
#include "winshell/key_state.h"
#include "winshell/keyboard_hook.h"
#include "winshell/secure_field.h"
#include "winshell/text_delivery.h"

namespace sprelo {

// The desktop pieces the runtime works with. The references outlive the thread.
struct RuntimeDesktop {
  // Opens the hidden window's loop on the runtime thread; null when it cannot.
  std::function<std::shared_ptr<EventLoop>()> open_event_loop;
  RuntimePill& pill;
  Desktop& desktop;
  SecureFieldDetector& secure_field;
  TextDelivery& delivery;
  KeyState& keys;  // Shift at a press
  std::shared_ptr<KeyboardHook> hook;
  std::function<std::unique_ptr<KeyState>()> hook_keys;  // the key state the hook thread reads
  CredentialStore& credentials;
  AudioHost& audio_host;
};

struct RuntimeStart {
  std::filesystem::path data_dir;
  EventSink& events;
  // The hotkey is live: the hook is in place and the window published.
  std::function<void()> on_hotkey_live;
  // Dictation will not run in this process, with the reason's text: the
  // thread ended (settings, engine, a window), or it stays up without a
  // microphone or a keyboard hook for voice notes and settings only.
  std::function<void(std::string reason)> on_runtime_ended;
  // The child-process job guard's status line, when process start-up made one.
  std::optional<std::string> job_guard_status;
  RuntimeDesktop desktop;
  // The folder of the running program, where "llama/llama-server.exe" ships.
  std::filesystem::path program_folder;
  MonotonicClock clock = std::chrono::steady_clock::now;
  // For measurement only: where each dictation's stages and times are noted.
  PipelineTrace* trace = nullptr;
};

// The whole life of the runtime thread; returns when its loop ends or
// start-up failed.
void runtime_thread_main(RuntimeStart start);

// The folder of the running executable; empty when its path cannot be read.
std::filesystem::path running_program_folder();

}  // namespace sprelo
