#pragma once
// How a finished capture is measured and judged before anything transcribes
// it: its peak and RMS levels, whether it is all zeros, how many 10 ms blocks
// carry any signal, and the verdict drawn from these and the voice-activity
// check. Pure functions of the samples; nothing here fails.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sprelo {

// A capture shorter than this (0.3 s of 16 kHz audio) is a tap, not a dictation.
inline constexpr std::size_t MIN_CAPTURE_SAMPLES = 4800;
// Below this RMS level a capture counts as too quiet; the same level marks a
// peak that proves the device sent nothing audible.
inline constexpr float QUIET_THRESHOLD_DBFS = -47.0f;
// No level is reported lower than this, silence included.
inline constexpr float LEVEL_FLOOR_DBFS = -120.0f;
// 10 ms of 16 kHz audio: the blocks counted for signal.
inline constexpr std::size_t LIVE_BLOCK_SAMPLES = 160;
// A device that fills fewer blocks than this with anything but zeros is dead.
inline constexpr std::size_t MIN_LIVE_BLOCKS = 15;

// The measurements of one mono 16 kHz audio buffer.
struct CaptureMeasurements {
  float audio_seconds = 0.0f;
  float peak_dbfs = LEVEL_FLOOR_DBFS;
  float rms_dbfs = LEVEL_FLOOR_DBFS;
  bool all_zero = true;         // every sample is exactly 0.0 (a NaN is not)
  std::size_t live_blocks = 0;  // 160-sample blocks holding a sample other than 0.0

  bool operator==(const CaptureMeasurements&) const = default;
};

// 20 × log10 of a level in single precision, never below LEVEL_FLOOR_DBFS: a
// level that is not above 0 (NaN included) gives the floor.
float level_dbfs(float level);

// The largest absolute sample value in dBFS (NaN samples are passed over).
float peak_dbfs(std::span<const float> audio);

// The square root of the mean square in dBFS, the sum and the division in
// double precision; an empty buffer, or an RMS that is 0 in single precision,
// gives the floor.
float rms_dbfs(std::span<const float> audio);

CaptureMeasurements measure_capture(std::span<const float> audio);

// The verdicts, tested in declaration order.
enum class CaptureVerdict : std::uint8_t { ExactZeros, DeadDevice, NoSpeech, Quiet, Normal };

// "exact-zeros", "dead-device", "no-speech", "quiet", "normal".
std::string_view capture_verdict_name(CaptureVerdict verdict);

// The first that holds: all zeros; too few live blocks; the voice-activity
// check ran and found no speech (`vad_found_speech` is none when it did not
// run); an RMS level strictly below the threshold; otherwise normal.
CaptureVerdict judge_capture(const CaptureMeasurements& measured, std::optional<bool> vad_found_speech);

// True for the verdicts that refuse a capture as silence.
bool is_silent_verdict(CaptureVerdict verdict);

// Why a silent capture was refused: "exact zeros", "dead device" or "no speech".
std::string_view silence_reason(CaptureVerdict verdict);

// Whether a silent capture points at the device rather than the room: zeros,
// a dead device, or a peak strictly below the threshold.
bool device_silent(CaptureVerdict verdict, float peak_dbfs);

}  // namespace sprelo
