/*
 * Turns a finished 16 kHz capture into level measurements and a verdict. measure_capture gathers
 * the duration, peak, RMS and per-block liveness, and judge_capture ranks these together with the
 * voice-activity result. The remaining helpers map a verdict to a log name, a silence flag and a
 * refusal reason. level_dbfs is the shared conversion behind both level readings, so every
 * reported level is clamped to the same floor.
 */
#include "core/engine/capture_verdict.h"

#include <algorithm>
#include <cmath>

namespace sprelo {

float level_dbfs(float level) {
  // The negated comparison sends zero, negative levels and NaN alike to the floor, since NaN > 0
  // is false.
  if (!(level > 0.0f)) return LEVEL_FLOOR_DBFS;
  // Example: a level of 0.01 gives 20 × −2 = −40 dBFS, while 1e-7 would give −140 and is lifted to
  // −120.
  return std::max(LEVEL_FLOOR_DBFS, 20.0f * std::log10(level));
}

float peak_dbfs(std::span<const float> audio) {
  float peak = 0.0f;
  // std::max keeps peak when compared with a NaN, which is how NaN samples drop out.
  for (const float sample : audio) peak = std::max(peak, std::fabs(sample));
  return level_dbfs(peak);
}

float rms_dbfs(std::span<const float> audio) {
  if (audio.empty()) return LEVEL_FLOOR_DBFS;
  double sum = 0.0;
  for (const float sample : audio) sum += static_cast<double>(sample) * static_cast<double>(sample);
  return level_dbfs(static_cast<float>(std::sqrt(sum / static_cast<double>(audio.size()))));
}

CaptureMeasurements measure_capture(std::span<const float> audio) {
  // The duration assumes 16 kHz input: 4800 samples give 0.3 s.
  CaptureMeasurements measured{
      .audio_seconds = static_cast<float>(audio.size()) / 16000.0f,
      .peak_dbfs = peak_dbfs(audio),
      .rms_dbfs = rms_dbfs(audio),
  };
  // The last block may be shorter: 4810 samples give 30 full blocks and one block of 10.
  for (std::size_t start = 0; start < audio.size(); start += LIVE_BLOCK_SAMPLES) {
    const auto block = audio.subspan(start, std::min(LIVE_BLOCK_SAMPLES, audio.size() - start));
    // A NaN compares unequal to 0.0, so it makes its block live. all_zero falls only here, so an
    // empty buffer stays all-zero and is judged ExactZeros.
    if (std::ranges::any_of(block, [](float sample) { return sample != 0.0f; })) {
      measured.all_zero = false;
      ++measured.live_blocks;
    }
  }
  return measured;
}

std::string_view capture_verdict_name(CaptureVerdict verdict) {
  switch (verdict) {
    case CaptureVerdict::ExactZeros: return "exact-zeros";
    case CaptureVerdict::DeadDevice: return "dead-device";
    case CaptureVerdict::NoSpeech: return "no-speech";
    case CaptureVerdict::Quiet: return "quiet";
    case CaptureVerdict::Normal: return "normal";
  }
  return "normal";
}

// Comparing the optional with false holds only when the check ran and said no, so an unavailable
// check never gives NoSpeech. A loud capture with only 14 live blocks is still DeadDevice.
CaptureVerdict judge_capture(const CaptureMeasurements& measured, std::optional<bool> vad_found_speech) {
  if (measured.all_zero) return CaptureVerdict::ExactZeros;
  if (measured.live_blocks < MIN_LIVE_BLOCKS) return CaptureVerdict::DeadDevice;
  if (vad_found_speech == false) return CaptureVerdict::NoSpeech;
  if (measured.rms_dbfs < QUIET_THRESHOLD_DBFS) return CaptureVerdict::Quiet;
  return CaptureVerdict::Normal;
}

bool is_silent_verdict(CaptureVerdict verdict) {
  return verdict == CaptureVerdict::ExactZeros || verdict == CaptureVerdict::DeadDevice ||
         verdict == CaptureVerdict::NoSpeech;
}

std::string_view silence_reason(CaptureVerdict verdict) {
  switch (verdict) {
    case CaptureVerdict::ExactZeros: return "exact zeros";
    case CaptureVerdict::DeadDevice: return "dead device";
    default: return "no speech";
  }
}

// Unlike is_silent_verdict, NoSpeech alone does not make this true; it also needs a peak under −47
// dBFS.
bool device_silent(CaptureVerdict verdict, float peak_dbfs) {
  return verdict == CaptureVerdict::ExactZeros || verdict == CaptureVerdict::DeadDevice ||
         peak_dbfs < QUIET_THRESHOLD_DBFS;
}

}  // namespace sprelo
