#pragma once
// Reading of uncompressed 16-bit PCM WAV files into float samples. read_wav is
// pure: the caller hands over the file's bytes. read_wav_file_start reads the
// beginning of a file on disk and gives exactly what read_wav of the whole
// file, cut to a number of seconds, would give, while reading only the chunk
// headers and the sample bytes it keeps, so that a huge file costs no more
// memory than the part kept. Anything other than 16-bit PCM is refused with a
// short English text, and malformed sizes never make it read outside the file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <variant>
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
// "a WAV with no channels or no rate", audio_format_refusal's text for a
// format wider than any recording, "a WAV with no sound in it".
std::expected<WavAudio, std::string> read_wav(std::span<const std::uint8_t> bytes);

// The first seconds of a WAV file and whether samples after them were left out.
struct WavStart {
  WavAudio audio;
  bool truncated = false;

  bool operator==(const WavStart&) const = default;
};

// Why a WAV file gave no samples: the system could not read the file, or
// one of read_wav's refusal texts.
using WavFileError = std::variant<std::error_code, std::string>;

// The first rate × channels × max_seconds interleaved samples of the WAV file
// at `path`, reading only what they need.
std::expected<WavStart, WavFileError> read_wav_file_start(const std::filesystem::path& path,
                                                          std::uint32_t max_seconds);

}  // namespace sprelo
