/*
 * Decodes an Ogg Opus file by reading its packets with OggPacketReader and first checking the
 * OpusHead identification header. Every later packet is decoded by libopus to 48 kHz interleaved
 * float samples, except an OpusTags packet right after the head. Decoding stops as soon as enough
 * samples are held to cover the pre-skip plus the limit. The pre-skip is then dropped and the rest
 * trimmed to the limit, and the result is marked as cut when either stop happened.
 */
#include "app/ogg_opus.h"

#include <opus.h>

#include <algorithm>
#include <cstring>
#include <format>
#include <memory>
#include <string_view>

#include "app/ogg_packets.h"
#include "core/os/os.h"

namespace sprelo {
namespace {

constexpr std::uint32_t OPUS_RATE = 48000;
constexpr std::size_t HEAD_BYTES = 19;
// The longest Opus packet lasts 120 ms: 5,760 samples per channel at 48 kHz.
constexpr int MAX_FRAMES_PER_PACKET = 5760;
// Frames per channel in the limit: 48,000 times VOICE_NOTE_SECONDS.
constexpr std::size_t LIMIT_FRAMES = std::size_t{OPUS_RATE} * VOICE_NOTE_SECONDS;

bool starts_with(std::span<const std::uint8_t> packet, std::string_view magic) {
  return packet.size() >= magic.size() && std::memcmp(packet.data(), magic.data(), magic.size()) == 0;
}

std::string cannot_read(const std::error_code& error) { return std::format("cannot read this file ({})", error.message()); }

std::string opus_failure(std::string_view function, int code) {
  return std::format("Opus decoder: {}: {}", function, opus_strerror(code));
}

struct DecoderRelease {
  void operator()(OpusDecoder* decoder) const { opus_decoder_destroy(decoder); }
};

}  // namespace

std::expected<DecodedAudio, std::string> decode_ogg_opus(const std::filesystem::path& path) {
  auto file = FileReader::open(path);
  if (!file) return std::unexpected(cannot_read(file.error()));
  OggPacketReader reader(*file);

  auto head = reader.next_packet();
  if (!head) {
    if (const auto* io = std::get_if<std::error_code>(&head.error())) return std::unexpected(cannot_read(*io));
    return std::unexpected(std::format("this is not a readable Ogg file ({})", std::get<std::string>(head.error())));
  }
  if (!*head) return std::unexpected("this file is empty");
  const std::span<const std::uint8_t> head_packet = **head;
  if (head_packet.size() < HEAD_BYTES || !starts_with(head_packet, "OpusHead")) {
    return std::unexpected("this Ogg file is not Opus audio");
  }
  // OpusHead holds the channel count at byte 9, the pre-skip as a little-endian 16-bit value at
  // bytes 10–11, and the mapping family at byte 18. HEAD_BYTES of 19 guarantees byte 18 exists.
  // For example, bytes 0x38 0x01 give a pre-skip of 0x0138, which is 312 frames.
  const std::uint8_t channels = head_packet[9];
  const std::size_t pre_skip = head_packet[10] | (head_packet[11] << 8);
  const std::uint8_t mapping_family = head_packet[18];
  // Only mono or stereo with mapping family 0 gets past this check.
  if ((channels != 1 && channels != 2) || mapping_family != 0) {
    return std::unexpected("this Opus file has more than two channels");
  }

  int error = OPUS_OK;
  std::unique_ptr<OpusDecoder, DecoderRelease> decoder(opus_decoder_create(OPUS_RATE, channels, &error));
  if (error != OPUS_OK || !decoder) return std::unexpected(opus_failure("opus_decoder_create", error));

  // Room for one longest packet's interleaved samples, the most opus_decode_float may write.
  std::vector<float> work(std::size_t{channels} * MAX_FRAMES_PER_PACKET);
  // Counted in interleaved samples. For example, stereo with a pre-skip of 312 stops at 2 × (312 +
  // LIMIT_FRAMES).
  const std::size_t stop_mark = channels * (pre_skip + LIMIT_FRAMES);
  std::vector<float> samples;
  bool stopped_at_mark = false;
  for (bool right_after_head = true;; right_after_head = false) {
    auto packet = reader.next_packet();
    if (!packet) {
      if (const auto* io = std::get_if<std::error_code>(&packet.error())) return std::unexpected(cannot_read(*io));
      return std::unexpected(std::format("this Ogg file is damaged ({})", std::get<std::string>(packet.error())));
    }
    if (!*packet) break;
    const std::span<const std::uint8_t> bytes = **packet;
    // Only the packet right after the head can be the comment header.
    if (right_after_head && starts_with(bytes, "OpusTags")) continue;
    const int frames = opus_decode_float(decoder.get(), bytes.data(), static_cast<opus_int32>(bytes.size()),
                                         work.data(), MAX_FRAMES_PER_PACKET, 0);
    if (frames < 0) return std::unexpected(opus_failure("opus_decode_float", frames));
    // frames counts per channel, so it is multiplied by channels to get the number of interleaved
    // floats written.
    samples.insert(samples.end(), work.begin(), work.begin() + static_cast<std::ptrdiff_t>(frames) * channels);
    if (samples.size() >= stop_mark) {
      stopped_at_mark = true;
      break;
    }
  }

  // min keeps the erase in range when fewer samples than the pre-skip were decoded.
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), pre_skip * channels)));
  const std::size_t limit = channels * LIMIT_FRAMES;
  // The last packet decoded can run past the limit by up to one packet, hence the trim.
  const bool cut = samples.size() > limit;
  if (cut) samples.resize(limit);
  if (samples.empty()) return std::unexpected("this voice note has no audio in it");
  return DecodedAudio{std::move(samples), channels, OPUS_RATE, stopped_at_mark || cut};
}

}  // namespace sprelo
