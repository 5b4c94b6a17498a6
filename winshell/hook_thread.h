#pragma once
// The keyboard-hook thread as the runtime thread keeps it: started once the
// runtime window exists, with the hotkey and the window its requests go to;
// asked for a fresh hook after every settings save; stopped when the
// runtime's loop ends. A hook that could not be installed is reported by the
// start, so the hotkey is never announced as live when it cannot fire.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/settings.h"
#include "winshell/hotkey_edge.h"
#include "winshell/key_state.h"
#include "winshell/keyboard_hook.h"

namespace sprelo {

// How a request for a fresh hook ended.
enum class ReinstallResult : std::uint8_t {
  InstallFailed,  // the new hook could not be installed; the old one stays
  Installed,      // the new hook is in place and the old one removed
  NoAnswer,       // the request could not be posted, or no answer came in time
};

// How long the runtime waits for the hook thread's answer to a reinstall.
inline constexpr std::chrono::milliseconds REINSTALL_WAIT{500};

class HookThread final : private KeyEdgeSink {
 public:
  HookThread(std::shared_ptr<KeyboardHook> hook, std::unique_ptr<KeyState> keys, HotkeyState& state);
  HookThread(const HookThread&) = delete;
  HookThread& operator=(const HookThread&) = delete;
  // Stops the thread when it still runs.
  ~HookThread() override;

  // Nothing when the hook is in place; otherwise the log line saying why no
  // hotkey will fire, with the system's error text.
  const std::optional<std::string>& install_failure() const { return install_failure_; }

 private:
  friend std::unique_ptr<HookThread> spawn_hook_thread(std::shared_ptr<KeyboardHook>, std::unique_ptr<KeyState>,
                                                       HotkeyTarget&, const HotkeySetting&, HotkeyState&);
  friend ReinstallResult reinstall_hook(HookThread&, std::chrono::milliseconds);
  friend void stop_hook_thread(HookThread&);

  void on_key_edge(const KeyEdge& edge) override;

  std::shared_ptr<KeyboardHook> hook_;
  std::unique_ptr<KeyState> keys_;
  HotkeyState& state_;
  std::optional<std::string> install_failure_;
  bool stopped_ = false;
};

// Stores the hotkey and `target` in `state`, starts the hook thread and waits
// until it has tried to install its hook. When the hook is in place the
// thread also takes the settings page's key edges (post_synthetic_key).
std::unique_ptr<HookThread> spawn_hook_thread(std::shared_ptr<KeyboardHook> hook, std::unique_ptr<KeyState> keys,
                                              HotkeyTarget& target, const HotkeySetting& hotkey,
                                              HotkeyState& state = hotkey_state());

// Asks the hook thread for a fresh hook and waits at most `wait` for its
// answer. A thread that no longer runs gives NoAnswer at once; a late answer
// is dropped, though the thread still puts in the new hook.
ReinstallResult reinstall_hook(HookThread& thread, std::chrono::milliseconds wait = REINSTALL_WAIT);

// Ends the hook thread and waits for it; the hook is removed with it.
void stop_hook_thread(HookThread& thread);

// Hands a key edge that the settings page saw to the running hook thread.
// False when none runs or the post failed. Safe from any thread.
bool post_synthetic_key(std::uint32_t vk, bool down, HotkeyState& state = hotkey_state());

// The word for a reinstall's result in the runtime's log: "ok", "install
// FAILED, old hook kept" or "hook thread did not answer".
std::string_view reinstall_result_word(ReinstallResult result);

// "hotkey: hook reinstalled after settings save ({word}; priority raised = {true|false})".
std::string hook_reinstalled_line(ReinstallResult result, bool priority_raised);

}  // namespace sprelo
