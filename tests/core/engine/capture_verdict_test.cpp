/*
 * Tests capture measurement and verdicts. measure_capture reports duration, peak and RMS in dBFS,
 * an all-zero flag and the number of live blocks. judge_capture turns these, together with an
 * optional voice-activity result, into a CaptureVerdict. The level helpers clamp at a floor, and
 * verdict names, silence reasons and device blame are checked.
 */
#include "core/engine/capture_verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace sprelo {
namespace {

// The amplitude whose steady level is exactly -47.0 dBFS in single precision.
constexpr float AT_THRESHOLD = 0x1.24bd16p-8f;

// `blocks` 160-sample blocks with one non-zero sample each, then zeros up to 0.3 s.
std::vector<float> live_blocks(std::size_t blocks) {
  // MIN_CAPTURE_SAMPLES is 0.3 s; each live block gets its one sample at offset 7, so block counts
  // must fit within that length.
  std::vector<float> audio(MIN_CAPTURE_SAMPLES, 0.0f);
  // A lone 0.5 sample makes the peak 20·log10(0.5) ≈ -6.02 dBFS.
  for (std::size_t block = 0; block < blocks; ++block) audio[block * LIVE_BLOCK_SAMPLES + 7] = 0.5f;
  return audio;
}

// 0.3 s of a square wave of this amplitude.
std::vector<float> steady(float amplitude) {
  // Alternating ±amplitude gives an RMS equal to the amplitude, so peak and RMS read the same
  // level.
  std::vector<float> audio(MIN_CAPTURE_SAMPLES);
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = i % 2 == 0 ? amplitude : -amplitude;
  return audio;
}

TEST(CaptureVerdict, MeasuresAndJudgesTheSignal) {
  const float floor = LEVEL_FLOOR_DBFS;
  // 14 live blocks give DeadDevice and 15 give Normal. At 15 blocks, a voice check that found no
  // speech gives NoSpeech, and no voice check gives Normal. An RMS of exactly -47 dBFS is Normal,
  // while one a hair below it is Quiet. The steady cases fill 30 blocks.
  const struct {
    const char* what;
    std::vector<float> audio;
    std::optional<bool> vad_found_speech;
    CaptureMeasurements measured;
    CaptureVerdict verdict;
  } cases[] = {
      {"zeros", std::vector<float>(MIN_CAPTURE_SAMPLES, 0.0f), true, {0.3f, floor, floor, true, 0},
       CaptureVerdict::ExactZeros},
      {"14 live blocks", live_blocks(14), true, {0.3f, -6.0206f, -31.3717f, false, 14}, CaptureVerdict::DeadDevice},
      {"15 live blocks", live_blocks(15), true, {0.3f, -6.0206f, -31.0721f, false, 15}, CaptureVerdict::Normal},
      {"15 live blocks, no speech found", live_blocks(15), false, {0.3f, -6.0206f, -31.0721f, false, 15},
       CaptureVerdict::NoSpeech},
      {"15 live blocks, no voice check", live_blocks(15), std::nullopt, {0.3f, -6.0206f, -31.0721f, false, 15},
       CaptureVerdict::Normal},
      {"RMS exactly at the threshold", steady(AT_THRESHOLD), true, {0.3f, -47.0f, -47.0f, false, 30},
       CaptureVerdict::Normal},
      {"RMS just below it", steady(0x1.24bd00p-8f), true, {0.3f, -47.00002f, -47.00002f, false, 30},
       CaptureVerdict::Quiet},
      {"a NaN sample", [] {
         // The NaN pulls the RMS to the floor while the peak still reports 0.25 as -12.04 dBFS, so
         // the verdict is Quiet.
         std::vector<float> audio = steady(0.25f);
         audio[3] = std::numeric_limits<float>::quiet_NaN();
         return audio;
       }(),
       true, {0.3f, -12.0412f, floor, false, 30}, CaptureVerdict::Quiet},
      {"far below the floor", steady(1e-9f), true, {0.3f, floor, floor, false, 30}, CaptureVerdict::Quiet},
      {"a trailing short block", [] {
         // Two extra samples form a short trailing block whose non-zero sample counts as a
         // fifteenth live block. This lifts the verdict from DeadDevice to Normal and the duration
         // to 0.300125 s.
         std::vector<float> audio = live_blocks(14);
         audio.push_back(0.0f);
         audio.push_back(0.5f);
         return audio;
       }(),
       true, {0.300125f, -6.0206f, -31.0739f, false, 15}, CaptureVerdict::Normal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CaptureMeasurements measured = measure_capture(c.audio);
    EXPECT_FLOAT_EQ(measured.audio_seconds, c.measured.audio_seconds);
    EXPECT_NEAR(measured.peak_dbfs, c.measured.peak_dbfs, 1e-4);
    EXPECT_NEAR(measured.rms_dbfs, c.measured.rms_dbfs, 1e-4);
    EXPECT_EQ(measured.all_zero, c.measured.all_zero);
    EXPECT_EQ(measured.live_blocks, c.measured.live_blocks);
    EXPECT_EQ(judge_capture(measured, c.vad_found_speech), c.verdict);
  }
  // Exact equality matters: a result rounded just below -47 would make this capture Quiet, as the
  // just-below case shows.
  EXPECT_EQ(rms_dbfs(steady(AT_THRESHOLD)), -47.0f) << "exactly, so that it is not quiet";
}

// level_dbfs holds -120 for zero, negative, NaN and tiny inputs. For example, 1e-7 would be -140
// dB but reads -120.
TEST(CaptureVerdict, LevelsNeverFallBelowTheFloor) {
  EXPECT_EQ(level_dbfs(1.0f), 0.0f);
  EXPECT_EQ(level_dbfs(0.0f), -120.0f);
  EXPECT_EQ(level_dbfs(-0.5f), -120.0f);
  EXPECT_EQ(level_dbfs(1e-7f), -120.0f) << "-140 dB is held at the floor";
  EXPECT_EQ(level_dbfs(std::numeric_limits<float>::quiet_NaN()), -120.0f);
  EXPECT_EQ(rms_dbfs({}), -120.0f);
  EXPECT_EQ(rms_dbfs(std::vector<float>(4, 1e-45f)), -120.0f);
  EXPECT_EQ(peak_dbfs(std::vector<float>(4, 0.0f)), -120.0f);
}

// In these cases ExactZeros and DeadDevice blame the device. NoSpeech blames it only when the peak
// is below -47 dBFS: -47.5 does, -47.0 does not. Quiet and Normal are not silent, so their reason
// and blame are not checked.
TEST(CaptureVerdict, SilenceIsRefusedWithItsReasonAndWhetherTheDeviceIsToBlame) {
  const struct {
    CaptureVerdict verdict;
    float peak_dbfs;
    bool silent;
    const char* name;
    const char* reason;
    bool device_silent;
  } cases[] = {
      {CaptureVerdict::ExactZeros, -120.0f, true, "exact-zeros", "exact zeros", true},
      {CaptureVerdict::DeadDevice, -6.0f, true, "dead-device", "dead device", true},
      {CaptureVerdict::NoSpeech, -6.0f, true, "no-speech", "no speech", false},
      {CaptureVerdict::NoSpeech, -47.5f, true, "no-speech", "no speech", true},
      {CaptureVerdict::NoSpeech, -47.0f, true, "no-speech", "no speech", false},
      {CaptureVerdict::Quiet, -50.0f, false, "quiet", "", false},
      {CaptureVerdict::Normal, -6.0f, false, "normal", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(capture_verdict_name(c.verdict), c.name);
    EXPECT_EQ(is_silent_verdict(c.verdict), c.silent);
    if (c.silent) {
      EXPECT_EQ(silence_reason(c.verdict), c.reason);
      EXPECT_EQ(device_silent(c.verdict, c.peak_dbfs), c.device_silent);
    }
  }
}

}  // namespace
}  // namespace sprelo
