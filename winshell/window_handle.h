#pragma once
// A window of the desktop as the neutral code holds it: an opaque number that
// only the Windows adapters turn back into a real handle. Zero is no window.

#include <cstdint>

namespace sprelo {

enum class WindowHandle : std::uintptr_t {};

inline constexpr WindowHandle NO_WINDOW{};

}  // namespace sprelo
