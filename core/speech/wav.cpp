#include "core/speech/wav.h"

#include <algorithm>
#include <format>
#include <optional>
#include <string_view>

namespace sprelo {
namespace {

constexpr std::size_t RIFF_HEADER_BYTES = 12;
constexpr std::size_t CHUNK_HEADER_BYTES = 8;
constexpr std::uint64_t FMT_FIELDS_BYTES = 16;
constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t BITS_PCM16 = 16;

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

bool has_tag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data() + at), tag.size()) == tag;
}

struct PcmFormat {
  std::uint16_t channels;
  std::uint32_t sample_rate;
};

std::vector<float> pcm16_to_float(std::span<const std::uint8_t> data) {
  std::vector<float> samples(data.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(static_cast<std::int16_t>(read_u16(data, 2 * i))) / 32768.0f;
  }
  return samples;
}

}  // namespace

std::expected<WavAudio, std::string> read_wav(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < RIFF_HEADER_BYTES || !has_tag(bytes, 0, "RIFF") || !has_tag(bytes, 8, "WAVE")) {
    return std::unexpected("not a WAV file");
  }

  std::optional<PcmFormat> format;
  std::optional<std::span<const std::uint8_t>> data;
  // Positions are 64-bit so that a body size near 2^32 cannot wrap back into the file.
  const std::uint64_t end = bytes.size();
  std::uint64_t pos = RIFF_HEADER_BYTES;
  while (pos + CHUNK_HEADER_BYTES <= end) {
    const auto at = static_cast<std::size_t>(pos);
    const std::uint64_t body_size = read_u32(bytes, at + 4);
    const std::uint64_t body = pos + CHUNK_HEADER_BYTES;
    // A "fmt " too short to hold its fields is skipped like any other chunk,
    // rather than borrowing the next chunk's bytes as its fields.
    if (has_tag(bytes, at, "fmt ") && body_size >= FMT_FIELDS_BYTES && body + FMT_FIELDS_BYTES <= end) {
      const auto fields = static_cast<std::size_t>(body);
      const std::uint16_t tag = read_u16(bytes, fields);
      const std::uint16_t bits = read_u16(bytes, fields + 14);
      if (tag != FORMAT_PCM || bits != BITS_PCM16) {
        return std::unexpected(std::format("PCM16 only, got format {} at {} bits", tag, bits));
      }
      format = PcmFormat{read_u16(bytes, fields + 2), read_u32(bytes, fields + 4)};
    } else if (has_tag(bytes, at, "data")) {
      const std::uint64_t length = std::min(body_size, end - body);
      data = bytes.subspan(static_cast<std::size_t>(body), static_cast<std::size_t>(length));
    }
    pos = body + body_size + (body_size % 2);
  }

  if (!format) return std::unexpected("no fmt chunk");
  if (!data) return std::unexpected("no data chunk");
  if (format->channels == 0 || format->sample_rate == 0) {
    return std::unexpected("a WAV with no channels or no rate");
  }
  std::vector<float> samples = pcm16_to_float(*data);
  if (samples.empty()) return std::unexpected("a WAV with no sound in it");
  return WavAudio{std::move(samples), format->channels, format->sample_rate};
}

}  // namespace sprelo
