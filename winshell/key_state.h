#pragma once
// The seam to the keyboard's physical state: whether a key is down at this
// moment, whatever any program has been told. On Windows GetAsyncKeyState;
// on Linux a stand-in whose keys the tests press.

#include <cstdint>
#include <memory>

namespace sprelo {

class KeyState {
 public:
  virtual ~KeyState() = default;
  // Whether the key with this virtual-key code is down now. Safe from any
  // thread; never blocks.
  virtual bool is_down(std::uint32_t vk) = 0;
};

// The system's key state.
std::unique_ptr<KeyState> system_key_state();

}  // namespace sprelo
