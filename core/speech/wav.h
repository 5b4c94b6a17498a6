#pragma once
// Reading of uncompressed 16-bit PCM WAV files into float samples. Pure: the
// caller hands over the file's bytes; anything other than 16-bit PCM is
// refused with a short English text, and malformed sizes never make it read
// outside those bytes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace sprelo {

struct WavAudio {
  std::vector<float> samples;  // interleaved in file order, each in [-1, 1)
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;  // Hz

  bool operator==(const WavAudio&) const = default;
};

// The samples of a WAV file, or one of: "not a WAV file",
// "PCM16 only, got format {} at {} bits", "no fmt chunk", "no data chunk",
// "a WAV with no channels or no rate", "a WAV with no sound in it".
std::expected<WavAudio, std::string> read_wav(std::span<const std::uint8_t> bytes);

}  // namespace sprelo
