/*
 * Tests resample_to_16k, which first mixes interleaved channels to mono by taking each frame's
 * mean, treating zero channels as one, and then converts by rate. The rows cover each rate family:
 * at 16 kHz the samples pass through, 48 kHz takes the mean of each group of three, 32 kHz the
 * mean of each pair, 8 kHz doubles the samples with midpoints, and 44.1 kHz interpolates.
 * Incomplete frames and groups are dropped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/speech/audio.h"

namespace sprelo {
namespace {

TEST(ResampleTo16k, MixesAndConvertsByTheRateFamily) {
  const struct {
    const char* what;
    std::vector<float> samples;
    std::uint16_t channels;
    std::uint32_t rate;
    std::vector<float> expected;
  } cases[] = {
      {"16 kHz mono passes through", {0.5f, -0.25f, 1.0f}, 1, 16000, {0.5f, -0.25f, 1.0f}},
      {"no channels is taken as mono", {0.5f, -0.25f}, 0, 16000, {0.5f, -0.25f}},
      {"stereo is the mean of each frame", {1, 3, -1, 0}, 2, 16000, {2, -0.5f}},
      {"odd stereo count drops the last sample", {1, 3, 5, 7, 9}, 2, 16000, {2, 6}},
      {"three channels", {1, 2, 6, 0, 0, 3}, 3, 16000, {3, 1}},
      // 48 kHz stereo, 10 frames: mono 0.25, 1.25, ...; groups of three, the tenth frame dropped.
      {"48 kHz stereo",
       {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f, 8, 8.5f, 9, 9.5f},
       2,
       48000,
       {1.25f, 4.25f, 7.25f}},
      {"32 kHz drops an incomplete pair", {1, 3, 5}, 1, 32000, {2}},
      {"8 kHz doubles with midpoints and repeats the last", {0, 1, 3}, 1, 8000, {0, 0.5f, 1, 2, 3, 3}},
      {"empty", {}, 2, 44100, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resample_to_16k(c.samples, c.channels, c.rate), c.expected) << c.what;
  }
}

TEST(ResampleTo16k, InterpolatesA44100HzRampToExactlyOneSecond) {
  // One second of a ramp whose value equals its index.
  std::vector<float> ramp(44100);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  const auto out = resample_to_16k(ramp, 1, 44100);
  ASSERT_EQ(out.size(), 16000u);
  // On a ramp, interpolation gives back the position itself.
  for (const std::size_t j : {0u, 1u, 7u, 8000u, 15999u}) {
    // For example, j = 8000 lands at position 22050.
    EXPECT_NEAR(out[j], static_cast<double>(j) * 44100.0 / 16000.0, 1e-2) << j;
  }
}

TEST(ResampleTo16k, UpsamplesEightKilohertzToTwiceTheLength) {
  // 801 values, so the last one has no next value and is repeated instead of being interpolated.
  std::vector<float> input(801);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i % 7) - 3.0f;
  const auto out = resample_to_16k(input, 1, 8000);
  ASSERT_EQ(out.size(), 2 * input.size());
  for (std::size_t i = 0; i + 1 < input.size(); ++i) {
    // Even outputs copy the input; odd outputs are the midpoint, computed exactly as in this
    // expression.
    EXPECT_EQ(out[2 * i], input[i]) << i;
    EXPECT_EQ(out[2 * i + 1], (input[i + 1] - input[i]) * 0.5f + input[i]) << i;
  }
  EXPECT_EQ(out.back(), input.back());
}

}  // namespace
}  // namespace sprelo
