#pragma once
// Microphone capture and resampling. A CaptureController owns the default
// input device for the life of the program and turns its stream into the
// samples of one recording, with up to half a second from before the press
// while instant capture is on; resample_to_16k turns any audio into the
// engine's mono 16 kHz buffer.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/outcomes.h"
#include "core/speech/audio_host.h"

namespace sprelo {

struct CaptureShared;

// Threads: every member function is called from one thread (the engine's);
// the stream's callbacks run on the library's audio thread. The audio thread
// holds a lock only for one copy of a block, and allocates nothing while a
// recording fits the room reserved at the press (a minute, at most 32 MB).
class CaptureController {
 public:
  ~CaptureController();
  CaptureController(const CaptureController&) = delete;
  CaptureController& operator=(const CaptureController&) = delete;

  // Empties the recording, starts it with the pre-roll when instant capture
  // is on, and plays the stream. Errors: "resume: {}".
  std::expected<void, EngineError> begin_recording();
  // Ends the recording and hands over its samples, interleaved in the device
  // format. Pauses the stream unless instant capture is on ("pause: {}").
  std::expected<std::vector<float>, EngineError> stop_capture();
  // Instant capture keeps the stream running between recordings to fill the
  // pre-roll. A failed switch leaves the setting as it was. Errors:
  // "instant capture resume: {}", "instant capture pause: {}".
  std::expected<void, EngineError> set_instant_capture(bool on);

  // Plays the stream, building it on first use ("build_input_stream: {}"),
  // or pauses it; a failure reads "{label}: {library's text}".
  std::expected<void, EngineError> play_stream(std::string_view label);
  std::expected<void, EngineError> pause_stream(std::string_view label);

  // The input level of the running recording, 0..1; read without a lock.
  float level() const;
  std::uint16_t channels() const { return config_.channels; }
  std::uint32_t sample_rate() const { return config_.sample_rate; }

 private:
  friend std::expected<std::unique_ptr<CaptureController>, EngineError> open_input(AudioHost& host);

  CaptureController(std::unique_ptr<AudioInputDevice> device, InputConfig config);

  std::shared_ptr<CaptureShared> shared_;  // also held by the data callback
  std::unique_ptr<AudioInputDevice> device_;
  InputConfig config_;
  std::mutex stream_mutex_;
  std::unique_ptr<AudioInputStream> stream_;  // built by the first play; declared last so it ends first
};

// Opens the host's default input device, builds its stream and leaves it
// paused. Errors (kind Audio): "no default input device",
// "default_input_config: {}", "unsupported sample format {} (f32 only for now)",
// "build_input_stream: {}", "prime play: {}", "prime pause: {}".
std::expected<std::unique_ptr<CaptureController>, EngineError> open_input(AudioHost& host);
// The same on the machine's own microphone.
std::expected<std::unique_ptr<CaptureController>, EngineError> open_input();

// Mixes interleaved audio to mono and converts it to 16,000 Hz: whole-group
// averaging at multiples of 16 kHz, linear interpolation at other rates, no
// filtering. A trailing incomplete frame is dropped. `sample_rate` is never 0.
std::vector<float> resample_to_16k(std::span<const float> samples, std::uint16_t channels, std::uint32_t sample_rate);

}  // namespace sprelo
