#pragma once
// The key state of the Linux build: no key is down until someone says so.
// Tests press and release keys here to stand for the physical keyboard.

#include <array>
#include <atomic>
#include <cstdint>

#include "winshell/key_state.h"

namespace sprelo {

class StandinKeyState final : public KeyState {
 public:
  bool is_down(std::uint32_t vk) override;
  // Marks a key (a code below 256) as down or up.
  void set_down(std::uint32_t vk, bool down);

 private:
  std::array<std::atomic<bool>, 256> down_{};
};

}  // namespace sprelo
