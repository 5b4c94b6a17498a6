#pragma once
// The bytes of the voice-activity model file, compiled into the program at
// build time from the file the build was configured with.

#include <cstdint>
#include <span>

namespace sprelo {

std::span<const std::uint8_t> embedded_vad_model();

}  // namespace sprelo
