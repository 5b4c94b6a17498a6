// The keyboard's physical state as GetAsyncKeyState reads it: the top bit
// says the key is down now.

#include <windows.h>

#include <memory>

#include "winshell/key_state.h"

namespace sprelo {
namespace {

class Win32KeyState final : public KeyState {
 public:
  bool is_down(std::uint32_t vk) override { return (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0; }
};

}  // namespace

std::unique_ptr<KeyState> system_key_state() { return std::make_unique<Win32KeyState>(); }

}  // namespace sprelo
