#pragma once
// The seam to the system's low-level keyboard hook: a thread of its own that
// sees every key event of the desktop, passes each one on unchanged and
// reports it to a sink. The same thread takes the key edges the settings page
// reports and the requests for a fresh hook, so every edge reaches the sink
// on that one thread, one at a time, in arrival order. On Windows a
// WH_KEYBOARD_LL hook on a time-critical thread; on Linux a stand-in that
// sees no desktop keys.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace sprelo {

// One key going down or up.
struct KeyEdge {
  std::uint32_t vk = 0;    // virtual-key code
  bool down = false;       // false: up
  bool injected = false;   // the system marks the event as sent by a program, not typed
  bool own = false;        // sent by this program itself (it carries OWN_INPUT_MARKER)
  bool synthetic = false;  // reported by the settings page rather than seen by the hook

  bool operator==(const KeyEdge&) const = default;
};

// Receives the key edges, on the hook thread only. It must not block: while
// it runs, the whole desktop waits for its keys.
class KeyEdgeSink {
 public:
  virtual ~KeyEdgeSink() = default;
  virtual void on_key_edge(const KeyEdge& edge) = 0;
};

// What the hook thread tells its starter once it has tried to install its hook.
struct HookStartReport {
  bool priority_raised = false;              // it runs at time-critical priority
  std::optional<std::string> install_error{};  // the system's text when no hook could be installed
};

// The answer to a reinstall request: true when a new hook is in place.
using ReinstallReply = std::promise<bool>;

class KeyboardHook {
 public:
  virtual ~KeyboardHook() = default;
  // Starts the hook thread, at most once. It raises its priority, installs
  // the hook and sends the report on `handshake`; after a failed install it
  // ends at once, otherwise it feeds `sink` until stop. `sink` must outlive
  // the thread. A thread that cannot be started is fatal.
  virtual void start(KeyEdgeSink& sink, std::promise<HookStartReport> handshake) = 0;
  // Asks the hook thread to install a new hook and, once it is in place,
  // remove the old one (a failed install keeps the old one); the thread
  // answers on `reply`, which it then owns. False, with `reply` dropped
  // unanswered, when the request could not be posted (no thread runs).
  virtual bool post_reinstall(std::unique_ptr<ReinstallReply> reply) = 0;
  // Hands a key edge that the settings page saw to the hook thread, which
  // gives it to the sink as synthetic. False when no thread runs or posting
  // failed. Safe from any thread.
  virtual bool post_synthetic_key(std::uint32_t vk, bool down) = 0;
  // Asks the hook thread to end, waits for it and so removes the hook; also
  // when the thread has ended already or was never started.
  virtual void stop() = 0;
};

// The system's keyboard hook, not started yet.
std::shared_ptr<KeyboardHook> system_keyboard_hook();

}  // namespace sprelo
