#pragma once
// Audio decoded from a voice note: what every decoder of a dropped file gives
// the engine, with the five-minute limit and the widest format they all apply.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sprelo {

// The longest stretch of a voice note that is written; the rest is left out.
inline constexpr std::uint32_t VOICE_NOTE_SECONDS = 300;

// The widest audio a file may hold: more channels than a surround recording
// or a rate beyond any converter's is a broken or hostile header. Refused
// before a sample is read, these bound what five minutes can keep.
inline constexpr std::uint32_t AUDIO_MAX_CHANNELS = 8;
inline constexpr std::uint32_t AUDIO_MAX_RATE = 384'000;  // Hz

// "audio at {rate} Hz with a channel count of {channels} is beyond what Sprelo
// takes (at most 384000 Hz and 8 channels)" for a wider format; none for one
// within it.
std::optional<std::string> audio_format_refusal(std::uint32_t channels, std::uint32_t sample_rate);

struct DecodedAudio {
  std::vector<float> samples;  // interleaved, each in [-1, 1]
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;  // Hz
  bool truncated = false;         // samples after the limit were left out

  bool operator==(const DecodedAudio&) const = default;
};

}  // namespace sprelo
