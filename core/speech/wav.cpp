#include "core/speech/wav.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <format>
#include <optional>
#include <string_view>

#include "core/os/os.h"
#include "core/speech/decoded_audio.h"

namespace sprelo {
namespace {

constexpr std::size_t RIFF_HEADER_BYTES = 12;
constexpr std::size_t CHUNK_HEADER_BYTES = 8;
constexpr std::uint64_t FMT_FIELDS_BYTES = 16;
constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t BITS_PCM16 = 16;
// Sample bytes are read from a file in pieces of this size.
constexpr std::size_t SAMPLE_PIECE_BYTES = 64 * 1024;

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

// Where a WAV's samples are, found by walking its chunks.
struct WavLayout {
  PcmFormat format;
  std::uint64_t data_offset;
  std::uint64_t data_bytes;  // already cut to what the file holds
};

// Walks the chunks of a WAV of `end` bytes, reading only the RIFF header, the
// chunk headers and the fields of "fmt ". `read_bytes(at, out)` fills `out`
// with the file's bytes at `at`, which always lie inside the file; the walk is
// shared so that a file read piecewise is judged exactly like one in memory.
template <typename ReadBytes>
std::expected<WavLayout, WavFileError> walk_chunks(std::uint64_t end, ReadBytes read_bytes) {
  std::array<std::uint8_t, RIFF_HEADER_BYTES> riff{};
  if (end < RIFF_HEADER_BYTES) return std::unexpected(std::string("not a WAV file"));
  if (auto read = read_bytes(0, std::span(riff)); !read) return std::unexpected(read.error());
  if (!has_tag(riff, 0, "RIFF") || !has_tag(riff, 8, "WAVE")) return std::unexpected(std::string("not a WAV file"));

  std::optional<PcmFormat> format;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> data;
  // Positions are 64-bit so that a body size near 2^32 cannot wrap back into the file.
  std::uint64_t pos = RIFF_HEADER_BYTES;
  while (pos + CHUNK_HEADER_BYTES <= end) {
    std::array<std::uint8_t, CHUNK_HEADER_BYTES> header{};
    if (auto read = read_bytes(pos, std::span(header)); !read) return std::unexpected(read.error());
    const std::uint64_t body_size = read_u32(header, 4);
    const std::uint64_t body = pos + CHUNK_HEADER_BYTES;
    // A "fmt " too short to hold its fields is skipped like any other chunk,
    // rather than borrowing the next chunk's bytes as its fields.
    if (has_tag(header, 0, "fmt ") && body_size >= FMT_FIELDS_BYTES && body + FMT_FIELDS_BYTES <= end) {
      std::array<std::uint8_t, FMT_FIELDS_BYTES> fields{};
      if (auto read = read_bytes(body, std::span(fields)); !read) return std::unexpected(read.error());
      const std::uint16_t tag = read_u16(fields, 0);
      const std::uint16_t bits = read_u16(fields, 14);
      if (tag != FORMAT_PCM || bits != BITS_PCM16) {
        return std::unexpected(std::format("PCM16 only, got format {} at {} bits", tag, bits));
      }
      format = PcmFormat{read_u16(fields, 2), read_u32(fields, 4)};
    } else if (has_tag(header, 0, "data")) {
      data = {body, std::min(body_size, end - body)};
    }
    pos = body + body_size + (body_size % 2);
  }

  if (!format) return std::unexpected(std::string("no fmt chunk"));
  if (!data) return std::unexpected(std::string("no data chunk"));
  if (format->channels == 0 || format->sample_rate == 0) {
    return std::unexpected(std::string("a WAV with no channels or no rate"));
  }
  if (auto refused = audio_format_refusal(format->channels, format->sample_rate)) return std::unexpected(*refused);
  // An odd last byte holds no whole sample.
  if (data->second < 2) return std::unexpected(std::string("a WAV with no sound in it"));
  return WavLayout{*format, data->first, data->second};
}

void append_pcm16(std::span<const std::uint8_t> data, std::vector<float>& samples) {
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    samples.push_back(static_cast<float>(static_cast<std::int16_t>(read_u16(data, i))) / 32768.0f);
  }
}

}  // namespace

std::expected<WavAudio, std::string> read_wav(std::span<const std::uint8_t> bytes) {
  auto layout = walk_chunks(bytes.size(), [&](std::uint64_t at, std::span<std::uint8_t> out) {
    std::memcpy(out.data(), bytes.data() + at, out.size());
    return std::expected<void, std::error_code>{};
  });
  // Bytes in memory never fail to read, so every error is a refusal text.
  if (!layout) return std::unexpected(std::get<std::string>(layout.error()));
  WavAudio audio{{}, layout->format.channels, layout->format.sample_rate};
  audio.samples.reserve(static_cast<std::size_t>(layout->data_bytes / 2));
  append_pcm16(bytes.subspan(static_cast<std::size_t>(layout->data_offset), static_cast<std::size_t>(layout->data_bytes)),
               audio.samples);
  return audio;
}

std::expected<WavStart, WavFileError> read_wav_file_start(const std::filesystem::path& path,
                                                          std::uint32_t max_seconds) {
  auto file = FileReader::open(path);
  if (!file) return std::unexpected(file.error());
  auto size = file->size();
  if (!size) return std::unexpected(size.error());
  // A file that shrinks while it is read reads as cut where the walk planned bytes.
  auto read_exactly = [&](std::uint64_t at, std::span<std::uint8_t> out) -> std::expected<void, std::error_code> {
    auto got = file->read_at(at, std::span(reinterpret_cast<char*>(out.data()), out.size()));
    if (!got) return std::unexpected(got.error());
    if (*got != out.size()) return std::unexpected(std::make_error_code(std::errc::io_error));
    return {};
  };
  auto layout = walk_chunks(*size, read_exactly);
  if (!layout) return std::unexpected(layout.error());

  const std::uint64_t samples_in_file = layout->data_bytes / 2;
  const std::uint64_t limit = std::uint64_t{layout->format.sample_rate} * layout->format.channels * max_seconds;
  const std::uint64_t kept = std::min(samples_in_file, limit);
  WavStart start{{{}, layout->format.channels, layout->format.sample_rate}, kept < samples_in_file};
  start.audio.samples.reserve(static_cast<std::size_t>(kept));
  std::vector<std::uint8_t> piece(SAMPLE_PIECE_BYTES);
  for (std::uint64_t done = 0; done < kept * 2;) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), kept * 2 - done));
    if (auto read = read_exactly(layout->data_offset + done, std::span(piece).first(length)); !read) {
      return std::unexpected(read.error());
    }
    append_pcm16(std::span(piece).first(length), start.audio.samples);
    done += length;
  }
  return start;
}

}  // namespace sprelo
