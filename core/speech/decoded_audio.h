#pragma once
// Audio decoded from a voice note: what every decoder of a dropped file gives
// the engine, with the five-minute limit they all apply.

#include <cstdint>
#include <vector>

namespace sprelo {

// The longest stretch of a voice note that is written; the rest is left out.
inline constexpr std::uint32_t VOICE_NOTE_SECONDS = 300;

struct DecodedAudio {
  std::vector<float> samples;  // interleaved, each in [-1, 1]
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;  // Hz
  bool truncated = false;         // samples after the limit were left out

  bool operator==(const DecodedAudio&) const = default;
};

}  // namespace sprelo
