#pragma once
// The seam to synthetic keyboard input: key events sent to whichever window
// has the focus. Every event sent carries the program's own marker
// (own_input.h), so the keyboard hook can tell the program's keystrokes from
// the user's. On Windows SendInput; elsewhere a stand-in that records what it
// is sent.

#include <cstdint>
#include <memory>
#include <span>

namespace sprelo {

// One synthetic key event: a virtual key, or with `unicode` a UTF-16 unit
// typed as a character (virtual key 0, the unit as the scan code).
struct KeyEvent {
  std::uint16_t virtual_key = 0;
  std::uint16_t scan = 0;
  bool key_up = false;
  bool unicode = false;

  bool operator==(const KeyEvent&) const = default;
};

class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // Sends the events in order as one batch; the number the system accepted.
  virtual std::uint32_t send(std::span<const KeyEvent> events) = 0;
};

// The keyboard input of the system the program runs on.
std::unique_ptr<KeyInput> system_key_input();

}  // namespace sprelo
