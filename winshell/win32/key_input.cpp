// Synthetic keyboard input through SendInput, every event marked as the
// program's own.

#include "winshell/key_input.h"

#include <windows.h>

#include <vector>

#include "winshell/own_input.h"

namespace sprelo {
namespace {

class Win32KeyInput final : public KeyInput {
 public:
  std::uint32_t send(std::span<const KeyEvent> events) override {
    std::vector<INPUT> inputs;
    inputs.reserve(events.size());
    for (const auto& event : events) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = event.virtual_key;
      input.ki.wScan = event.scan;
      input.ki.dwFlags = (event.key_up ? KEYEVENTF_KEYUP : 0) | (event.unicode ? KEYEVENTF_UNICODE : 0);
      input.ki.dwExtraInfo = OWN_INPUT_MARKER;
      inputs.push_back(input);
    }
    if (inputs.empty()) return 0;
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }
};

}  // namespace

std::unique_ptr<KeyInput> system_key_input() { return std::make_unique<Win32KeyInput>(); }

}  // namespace sprelo
