#include "winshell/media_decode.h"

#include <algorithm>
#include <format>

namespace sprelo {
namespace {

// Releases what a successful start-up took, on every way out.
class MediaSession {
 public:
  MediaSession(MediaDecoder& decoder, bool apartment) : decoder_(decoder), apartment_(apartment) {}
  ~MediaSession() {
    decoder_.shutdown();
    if (apartment_) decoder_.release_apartment();
  }
  MediaSession(const MediaSession&) = delete;
  MediaSession& operator=(const MediaSession&) = delete;

 private:
  MediaDecoder& decoder_;
  bool apartment_;
};

// A format of 0 channels or 0 Hz is taken as 1; one wider than any recording
// is refused before its samples are read.
std::expected<MediaAudioFormat, std::string> usable(MediaAudioFormat format) {
  if (auto refused = audio_format_refusal(format.channels, format.sample_rate)) return std::unexpected(*refused);
  return MediaAudioFormat{std::max<std::uint32_t>(format.channels, 1), std::max<std::uint32_t>(format.sample_rate, 1)};
}

void append_pcm16(std::span<const std::uint8_t> bytes, std::vector<float>& samples) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto value = static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8));
    samples.push_back(static_cast<float>(value) / 32768.0f);
  }
}

}  // namespace

std::expected<DecodedAudio, std::string> decode_audio_file(MediaDecoder& decoder, const std::filesystem::path& path) {
  const bool apartment = decoder.initialize_apartment();
  if (const MediaResult started = decoder.startup(); media_failed(started)) {
    if (apartment) decoder.release_apartment();
    return std::unexpected(std::format("Media Foundation: {}", decoder.describe(started)));
  }
  // Declared before the reader, so that the reader is released before the shutdown.
  MediaSession session(decoder, apartment);

  auto opened = decoder.open_reader(path);
  if (!opened || !*opened) return std::unexpected("Windows cannot play this file as audio.");
  MediaSourceReader& reader = **opened;

  (void)reader.deselect_all_streams();  // a reader that keeps other streams on still reads the audio one
  if (const MediaResult selected = reader.select_first_audio_stream(); media_failed(selected)) {
    return std::unexpected(std::format("this file has no audio ({})", decoder.describe(selected)));
  }
  if (const MediaResult created = reader.create_pcm16_media_type(); media_failed(created)) {
    return std::unexpected(decoder.describe(created));
  }
  if (const MediaResult set = reader.set_current_media_type(); media_failed(set)) {
    return std::unexpected(std::format("Windows cannot decode this audio format ({})", decoder.describe(set)));
  }
  auto format = reader.current_audio_format();
  if (!format) return std::unexpected(decoder.describe(format.error()));
  auto first = usable(*format);
  if (!first) return std::unexpected(first.error());
  MediaAudioFormat current = *first;

  std::vector<float> samples;
  bool truncated = false;
  for (;;) {
    auto read = reader.read_sample();
    if (!read) return std::unexpected(std::format("decoding stopped ({})", decoder.describe(read.error())));
    if (read->flags & MEDIA_TYPE_CHANGED) {
      auto changed = reader.current_audio_format();
      if (!changed) return std::unexpected(decoder.describe(changed.error()));
      auto now = usable(*changed);
      if (!now) return std::unexpected(now.error());
      current = *now;
    }
    if (read->sample) {
      auto buffer = read->sample->convert_to_contiguous_buffer();
      if (!buffer) return std::unexpected(decoder.describe(buffer.error()));
      auto bytes = (*buffer)->lock();
      if (!bytes) return std::unexpected(decoder.describe(bytes.error()));
      append_pcm16(*bytes, samples);
      (void)(*buffer)->unlock();  // the bytes are copied already
      const std::size_t limit = std::size_t{current.sample_rate} * current.channels * VOICE_NOTE_SECONDS;
      if (samples.size() >= limit) {
        samples.resize(limit);
        truncated = true;
        break;
      }
    }
    if (read->flags & MEDIA_END_OF_STREAM) break;
  }
  if (samples.empty()) return std::unexpected("this file has no sound in it");
  return DecodedAudio{std::move(samples), static_cast<std::uint16_t>(current.channels), current.sample_rate, truncated};
}

}  // namespace sprelo
