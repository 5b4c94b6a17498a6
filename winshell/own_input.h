#pragma once
// Every input event the program itself sends (the paste's Ctrl+V, typed text)
// carries this value in its extra-information field, so the keyboard hook can
// tell the program's own keystrokes from the user's and from keys that other
// programs inject (remote desktops, on-screen keyboards), which still count.

#include <cstdint>

namespace sprelo {

inline constexpr std::uintptr_t OWN_INPUT_MARKER = 0x5350524C;  // "SPRL"

}  // namespace sprelo
