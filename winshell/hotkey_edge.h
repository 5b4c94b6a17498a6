#pragma once
// The hotkey edge machine: turns the key edges of the configured hotkey (one
// key or a chord of two, hold to talk or toggle) into start and stop requests
// for the runtime window, and reports every edge of a hotkey key for the log.
// Its state is a set of separate atomics without a lock: the hook thread runs
// the machine, the runtime thread replaces the hotkey, any thread reads the
// counters.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/store/settings.h"
#include "winshell/key_state.h"
#include "winshell/keyboard_hook.h"

namespace sprelo {

// Where the machine's requests and reports go: on Windows they are posted to
// the runtime window without waiting. Called on the hook thread, inside the
// hook: it must not block.
class HotkeyTarget {
 public:
  virtual ~HotkeyTarget() = default;
  // MSG_HOTKEY_STATE: start (true) or stop (false) recording.
  virtual void post_hotkey_state(bool start) = 0;
  // MSG_HOTKEY_EDGE_REPORT: one edge's flag word and sequence number.
  virtual void post_edge_report(std::uint64_t flags, std::uint64_t seq) = 0;
};

// The bits of an edge report's flag word.
inline constexpr std::uint64_t EDGE_SECOND_KEY = 1;  // clear: the first key
inline constexpr std::uint64_t EDGE_DOWN = 2;        // clear: up
inline constexpr std::uint64_t EDGE_NEW = 4;         // the edge changed the key's held flag
inline constexpr std::uint64_t EDGE_BOTH = 8;        // after this key-down every hotkey key is held
inline constexpr std::uint64_t EDGE_FIRED = 16;      // the edge posted a start or stop
inline constexpr std::uint64_t EDGE_REPAIRED = 32;   // the edge cleared the partner's flag: its key-up was lost
inline constexpr std::uint64_t EDGE_TOGGLE = 64;     // clear: hold mode
inline constexpr std::uint64_t EDGE_RECORDING = 128; // recording after the edge
inline constexpr std::uint64_t EDGE_INJECTED = 256;  // the key event was injected
inline constexpr std::uint64_t EDGE_FROM_PAGE = 512; // the settings page reported the edge

// Everything the hook thread and the runtime share about the hotkey. Each
// field is its own atomic; all start at zero, false or empty.
struct HotkeyState {
  std::atomic<HotkeyTarget*> target_window{nullptr};  // the runtime window, set at the hook thread's start
  std::atomic<std::uint32_t> vk{0};                   // the first key
  std::atomic<std::uint32_t> vk2{0};                  // the chord's second key; 0: a single key
  std::atomic<bool> toggle{false};                    // false: hold to talk
  std::atomic<bool> key1_held{false};                 // the machine believes the first key is down
  std::atomic<bool> key2_held{false};
  std::atomic<bool> recording{false};                 // a start was requested and no stop yet
  std::atomic<std::uint64_t> edge_seq{0};             // the next report's sequence number
  std::atomic<std::uint64_t> repairs{0};              // lost key-ups repaired
  std::atomic<std::uint64_t> real_presses{0};         // key-downs outside the hotkey, not from the page
  std::atomic<bool> priority_raised{false};           // the hook thread runs at time-critical priority
  std::atomic<std::shared_ptr<KeyboardHook>> hook_thread;  // the running hook, for the page's edges; empty when none
};

// The process's one hotkey state.
HotkeyState& hotkey_state();

// Runs one key edge through the machine. Our own input is ignored whole; a
// key outside the hotkey only counts as a real press (a key-down not from the
// page); an edge of a hotkey key updates the held flags, may post a start or
// stop, and is reported. `keys` tells whether the chord's partner key is
// physically down. Runs on the hook thread only.
void on_hotkey_edge(HotkeyState& state, const KeyEdge& edge, KeyState& keys);

// Stores the hotkey and forgets the held keys and any recording, without
// posting anything: the start of the hook thread.
void set_hotkey(HotkeyState& state, const HotkeySetting& hotkey);

// Replaces the hotkey when it changed (keys or mode): the held flags are
// cleared and a recording under way is stopped with a posted stop. An
// unchanged hotkey leaves everything as it is. Runtime thread.
void apply_hotkey(HotkeyState& state, const HotkeySetting& hotkey);

// The counters and flags of the process's hotkey state, from any thread.
bool hotkey_recording();
std::uint64_t hotkey_repairs();
std::uint64_t hotkey_real_presses();
bool hook_priority_raised();

}  // namespace sprelo
