#include "winshell/standin/key_state.h"

#include <memory>

namespace sprelo {

bool StandinKeyState::is_down(std::uint32_t vk) { return vk < down_.size() && down_[vk]; }

void StandinKeyState::set_down(std::uint32_t vk, bool down) {
  if (vk < down_.size()) down_[vk] = down;
}

}  // namespace sprelo
