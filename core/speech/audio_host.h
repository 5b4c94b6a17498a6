#pragma once
// The few things the capture controller needs from a microphone library: the
// default input device, its default format, and one float input stream that
// can be played and paused. Every failure is a value carrying the library's
// own text; a stream stops delivering audio for good when it is destroyed.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sprelo {

enum class SampleFormat : std::uint8_t { U8, I16, I24, I32, F32, Other };

// A short name for messages: "u8", "i16", "i24", "i32", "f32", "other".
std::string_view sample_format_name(SampleFormat format);

struct InputConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;  // Hz
  SampleFormat sample_format = SampleFormat::F32;

  bool operator==(const InputConfig&) const = default;
};

// Called on the library's audio thread with each block of interleaved frames
// at the stream's rate and channel count.
using AudioDataCallback = std::function<void(std::span<const float> block)>;
// Called on the library's audio thread when the stream fails after it was built.
using AudioErrorCallback = std::function<void(std::string_view error)>;

class AudioInputStream {
 public:
  virtual ~AudioInputStream() = default;
  // After play returns, blocks arrive until pause. After pause returns, no
  // data callback is running or will run until the next play.
  virtual std::expected<void, std::string> play() = 0;
  virtual std::expected<void, std::string> pause() = 0;
};

class AudioInputDevice {
 public:
  virtual ~AudioInputDevice() = default;
  virtual std::expected<InputConfig, std::string> default_input_config() = 0;
  // A paused 32-bit float stream with the given channel count and rate.
  virtual std::expected<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(
      const InputConfig& config, AudioDataCallback on_data, AudioErrorCallback on_error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // The system's default input device, or null when there is none. The device
  // and its streams keep alive whatever they need of the host.
  virtual std::unique_ptr<AudioInputDevice> default_input_device() = 0;
};

// The machine's microphones through miniaudio: WASAPI on Windows, PulseAudio
// or ALSA elsewhere. With no usable audio system it has no default device.
std::unique_ptr<AudioHost> system_audio_host();

// miniaudio's null backend: one input device that delivers silence at a
// steady pace, so the real stream path runs on machines without a sound card.
std::unique_ptr<AudioHost> silent_audio_host();

}  // namespace sprelo
