#pragma once
// Audio files of any format the system can play (MP3, M4A, WMA, a WAV that is
// not 16-bit PCM, ...) decoded by the system's media decoder into 16-bit PCM
// and handed on as float samples, for voice notes. The decoding loop is
// written once here over the MediaDecoder seam: on Windows Media Foundation
// with COM fills the seam; elsewhere a stand-in opens no file at all.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core/speech/decoded_audio.h"

namespace sprelo {

// A system result code (an HRESULT on Windows): negative means failure.
using MediaResult = std::int32_t;

inline constexpr bool media_failed(MediaResult result) { return result < 0; }

// Flags of one read: the stream's format changed before this sample, and the
// stream has ended.
inline constexpr std::uint32_t MEDIA_TYPE_CHANGED = 0x20;
inline constexpr std::uint32_t MEDIA_END_OF_STREAM = 0x2;

// One sample's bytes, locked in memory between lock and unlock.
class MediaBuffer {
 public:
  virtual ~MediaBuffer() = default;
  virtual std::expected<std::span<const std::uint8_t>, MediaResult> lock() = 0;
  virtual MediaResult unlock() = 0;
};

// One sample read from the stream.
class MediaSample {
 public:
  virtual ~MediaSample() = default;
  // The sample's bytes as one buffer.
  virtual std::expected<std::unique_ptr<MediaBuffer>, MediaResult> convert_to_contiguous_buffer() = 0;
};

// The channel count and rate of the first audio stream as the system reports
// them (either may read 0).
struct MediaAudioFormat {
  std::uint32_t channels = 0;
  std::uint32_t sample_rate = 0;
};

// What one read gave: its flags and, unless the read only reports, a sample.
struct MediaRead {
  std::uint32_t flags = 0;
  std::unique_ptr<MediaSample> sample;
};

// A source reader of one file. Destroying it releases the reader and the
// media type it was given.
class MediaSourceReader {
 public:
  virtual ~MediaSourceReader() = default;
  virtual MediaResult deselect_all_streams() = 0;
  virtual MediaResult select_first_audio_stream() = 0;
  // Creates a media type of 16-bit PCM audio (major type, subtype and bits set).
  virtual MediaResult create_pcm16_media_type() = 0;
  // Makes that media type the first audio stream's current one.
  virtual MediaResult set_current_media_type() = 0;
  virtual std::expected<MediaAudioFormat, MediaResult> current_audio_format() = 0;
  // Reads the next sample of the first audio stream with no control flags.
  virtual std::expected<MediaRead, MediaResult> read_sample() = 0;
};

// The seam to the system's media decoder, used by one thread for one file.
class MediaDecoder {
 public:
  virtual ~MediaDecoder() = default;
  // Joins the thread to a multi-threaded COM apartment; true when that succeeded.
  virtual bool initialize_apartment() = 0;
  virtual void release_apartment() = 0;
  virtual MediaResult startup() = 0;
  virtual void shutdown() = 0;
  // A reader of the file, or the failure; a reader may also be missing.
  virtual std::expected<std::unique_ptr<MediaSourceReader>, MediaResult> open_reader(
      const std::filesystem::path& path) = 0;
  // The system's description of a result code.
  virtual std::string describe(MediaResult result) = 0;
};

// The system's media decoder (on Linux a stand-in that opens nothing).
std::unique_ptr<MediaDecoder> system_media_decoder();

// The first five minutes of the file's first audio stream as 16-bit PCM turned
// into floats, or one of the texts: "Media Foundation: {}",
// "Windows cannot play this file as audio.", "this file has no audio ({})",
// "Windows cannot decode this audio format ({})", "decoding stopped ({})",
// "this file has no sound in it", audio_format_refusal's text for a stream
// wider than any recording, or the description of a failing step.
std::expected<DecodedAudio, std::string> decode_audio_file(MediaDecoder& decoder, const std::filesystem::path& path);

}  // namespace sprelo
