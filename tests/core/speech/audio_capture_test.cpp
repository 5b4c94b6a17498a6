/*
 * Tests CaptureController against StandinAudioHost. The host lets a test feed sample blocks with
 * hear, wait for their delivery with settle, inject failures into each step, and count builds,
 * plays and pauses. The tests cover opening, the window between press and release, the half-second
 * pre-roll kept while instant capture is on, the level meter, stream errors, and a race between
 * presses and a feeding thread. Controller state is read only after settle, so that every block
 * heard has reached the controller by then.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "core/speech/audio.h"
#include "tests/support/standin_audio_host.h"

namespace sprelo {
namespace {

using testing::StandinAudioHost;

// Keeps the sample counts in the tests equal to frame counts.
constexpr InputConfig MONO_16K = {.channels = 1, .sample_rate = 16000};

// Returns nullptr on failure after logging a non-fatal failure with the formatted error, so that
// callers can stop with ASSERT_NE.
std::unique_ptr<CaptureController> open(StandinAudioHost& host) {
  auto controller = open_input(host);
  EXPECT_TRUE(controller.has_value()) << fmt_engine_error(controller.error());
  return controller ? std::move(*controller) : nullptr;
}

std::vector<float> filled(std::size_t count, float value) { return std::vector<float>(count, value); }

// Consecutive distinct values (first, first+1, …) make order, gaps and duplicates show in a vector
// comparison.
std::vector<float> counting(std::size_t first, std::size_t count) {
  std::vector<float> samples(count);
  std::iota(samples.begin(), samples.end(), static_cast<float>(first));
  return samples;
}

TEST(CaptureController, OpensTheDefaultDeviceAndLeavesItsFloatStreamPaused) {
  StandinAudioHost host(InputConfig{.channels = 2, .sample_rate = 44100});
  auto controller = open(host);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->channels(), 2);
  EXPECT_EQ(controller->sample_rate(), 44100u);
  EXPECT_EQ(controller->level(), 0.0f);
  // The stream is built with the device's own channels and rate, but always in F32.
  EXPECT_EQ(host.built_config(), (InputConfig{.channels = 2, .sample_rate = 44100, .sample_format = SampleFormat::F32}));
  EXPECT_EQ(host.builds(), 1);
  // Opening primes the stream with one play and one pause, so it ends up built but paused.
  EXPECT_EQ(host.plays(), 1);
  EXPECT_EQ(host.pauses(), 1);
  EXPECT_FALSE(host.playing());

  // The stream is built once and reused by every later play.
  ASSERT_TRUE(controller->begin_recording());
  ASSERT_TRUE(controller->stop_capture());
  EXPECT_EQ(host.builds(), 1);
}

// Each error text is prefixed with the library step that failed, and a device without an F32
// format is refused.
TEST(CaptureController, OpeningFailsWithTheLibraryStepThatFailed) {
  const struct {
    const char* what;
    void (*arrange)(StandinAudioHost&);
    std::string text;
  } cases[] = {
      {"no device", [](StandinAudioHost& h) { h.set_device_present(false); }, "no default input device"},
      {"config", [](StandinAudioHost& h) { h.set_config(std::unexpected("device went away")); },
       "default_input_config: device went away"},
      {"format",
       [](StandinAudioHost& h) {
         h.set_config(InputConfig{.channels = 1, .sample_rate = 44100, .sample_format = SampleFormat::I16});
       },
       "unsupported sample format i16 (f32 only for now)"},
      {"build", [](StandinAudioHost& h) { h.fail_build("device busy"); }, "build_input_stream: device busy"},
      {"play", [](StandinAudioHost& h) { h.fail_play("start refused"); }, "prime play: start refused"},
      {"pause", [](StandinAudioHost& h) { h.fail_pause("stop refused"); }, "prime pause: stop refused"},
  };
  for (const auto& c : cases) {
    StandinAudioHost host;
    c.arrange(host);
    auto controller = open_input(host);
    ASSERT_FALSE(controller.has_value()) << c.what;
    EXPECT_EQ(controller.error(), EngineError::audio(c.text)) << c.what;
  }
}

TEST(CaptureController, RecordsOnlyWhatIsHeardBetweenPressAndRelease) {
  StandinAudioHost host(MONO_16K);
  auto controller = open(host);
  ASSERT_NE(controller, nullptr);

  // The stream is paused, so this block is dropped before it reaches the controller.
  host.hear(filled(10, 0.9f));  // paused: never delivered
  ASSERT_TRUE(controller->begin_recording());
  EXPECT_TRUE(host.playing());
  host.hear(counting(0, 160));
  host.hear(counting(160, 160));
  host.settle();
  auto samples = controller->stop_capture();
  ASSERT_TRUE(samples.has_value());
  // The two blocks come back joined and in order: 0 to 319.
  EXPECT_EQ(*samples, counting(0, 320));
  EXPECT_FALSE(host.playing());

  ASSERT_TRUE(controller->begin_recording());
  // A second recording starts empty; nothing from the first recording carries over.
  host.hear(counting(7, 3));
  host.settle();
  EXPECT_EQ(controller->stop_capture(), counting(7, 3));
}

TEST(CaptureController, InstantCaptureStartsTheRecordingWithHalfASecondOfPreRoll) {
  // Half a second at 48 kHz stereo is 24000 frames, that is 48000 samples.
  StandinAudioHost host;  // 48 kHz stereo
  auto controller = open(host);
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(controller->set_instant_capture(true));
  EXPECT_TRUE(host.playing());

  // Two seconds before the press, in blocks that do not divide the ring.
  constexpr std::size_t block = 1234;
  std::size_t heard = 0;
  // Two seconds at 48 kHz stereo is 192000 samples; 156 blocks of 1234 give 192504, so heard ends
  // past the mark.
  while (heard < 192000) {
    host.hear(counting(heard, block));
    heard += block;
  }
  host.settle();
  ASSERT_TRUE(controller->begin_recording());
  host.hear(counting(heard, 100));
  host.settle();
  auto samples = controller->stop_capture();
  ASSERT_TRUE(samples.has_value());
  // The recording is the newest 48000 pre-roll samples followed by the 100 heard after the press.
  EXPECT_EQ(*samples, counting(heard - 48000, 48100));
  EXPECT_TRUE(host.playing()) << "instant capture keeps the stream running after release";

  // A single block longer than the ring leaves only its newest half second.
  host.hear(counting(0, 10));
  // The 10 older samples and the first 12000 of this block fall out of the ring, leaving 13000 up
  // to 60999.
  host.hear(counting(1000, 60000));
  host.settle();
  ASSERT_TRUE(controller->begin_recording());
  EXPECT_EQ(controller->stop_capture(), counting(13000, 48000));
}

// Turning instant capture off only changes what the next release does, unless nothing is being
// recorded.
TEST(CaptureController, SwitchingInstantCaptureOffPausesOnlyWhenIdle) {
  StandinAudioHost host(MONO_16K);
  auto controller = open(host);
  ASSERT_NE(controller, nullptr);

  // While recording: the stream keeps running until the release.
  ASSERT_TRUE(controller->set_instant_capture(true));
  ASSERT_TRUE(controller->begin_recording());
  host.hear(counting(0, 5));
  host.settle();
  ASSERT_TRUE(controller->set_instant_capture(false));
  EXPECT_TRUE(host.playing());
  host.hear(counting(5, 5));
  host.settle();
  // The recording spans the switch, so all 10 samples are kept.
  EXPECT_EQ(controller->stop_capture(), counting(0, 10));
  EXPECT_FALSE(host.playing());

  // While idle: the stream pauses at once and the pre-roll is emptied.
  ASSERT_TRUE(controller->set_instant_capture(true));
  host.hear(counting(0, 50));
  host.settle();
  const int pauses = host.pauses();
  ASSERT_TRUE(controller->set_instant_capture(false));
  EXPECT_FALSE(host.playing());
  EXPECT_EQ(host.pauses(), pauses + 1);
  ASSERT_TRUE(controller->set_instant_capture(true));
  ASSERT_TRUE(controller->begin_recording());
  // The pre-roll was emptied when the switch went off, and nothing was heard after it came back
  // on.
  EXPECT_EQ(controller->stop_capture(), std::vector<float>{});

  // Setting the value it already has does nothing.
  const int plays = host.plays();
  ASSERT_TRUE(controller->set_instant_capture(true));
  EXPECT_EQ(host.plays(), plays);
}

// Each error names the call that failed, and a failed call leaves the instant capture setting
// unchanged.
TEST(CaptureController, FailuresCarryTheirLabelAndAFailedSwitchKeepsTheOldSetting) {
  StandinAudioHost host(MONO_16K);
  auto controller = open(host);
  ASSERT_NE(controller, nullptr);

  host.fail_play("no start");
  // begin_recording labels its play failure "resume", while the switch uses "instant capture
  // resume".
  EXPECT_EQ(controller->begin_recording().error(), EngineError::audio("resume: no start"));
  EXPECT_EQ(controller->set_instant_capture(true).error(), EngineError::audio("instant capture resume: no start"));
  host.fail_play(std::nullopt);
  // Still off: switching on plays the stream again instead of doing nothing.
  const int plays = host.plays();
  ASSERT_TRUE(controller->set_instant_capture(true));
  EXPECT_EQ(host.plays(), plays + 1);
  // The press that failed left no recording running: this block is pre-roll.
  host.hear({0.5f});
  host.settle();
  ASSERT_TRUE(controller->begin_recording());
  EXPECT_EQ(controller->stop_capture(), std::vector<float>{0.5f});

  host.fail_pause("no stop");
  // The pause failed, so instant capture stays on.
  EXPECT_EQ(controller->set_instant_capture(false).error(), EngineError::audio("instant capture pause: no stop"));
  host.fail_pause(std::nullopt);
  // Still on: the release does not pause, and switching off does.
  ASSERT_TRUE(controller->begin_recording());
  ASSERT_TRUE(controller->stop_capture());
  EXPECT_TRUE(host.playing());
  ASSERT_TRUE(controller->set_instant_capture(false));
  EXPECT_FALSE(host.playing());

  // A release whose pause fails leaves its samples to be dropped by the next press.
  ASSERT_TRUE(controller->begin_recording());
  host.hear(filled(4, 0.5f));
  host.settle();
  host.fail_pause("no stop");
  EXPECT_EQ(controller->stop_capture().error(), EngineError::audio("pause: no stop"));
  host.fail_pause(std::nullopt);
  ASSERT_TRUE(controller->begin_recording());
  host.hear(filled(2, 0.25f));
  host.settle();
  EXPECT_EQ(controller->stop_capture(), filled(2, 0.25f));
}

// The level is the largest absolute sample of each block. A louder block sets it at once, while a
// quieter one gives 0.18·peak + 0.82·level. Row two gives 0.018 + 0.41 = 0.428, an empty block
// decays with peak 0, and a peak of 3.0 is capped at 1.0.
TEST(CaptureController, LevelJumpsToLouderBlocksAndDecaysOnQuieterOnes) {
  StandinAudioHost host(MONO_16K);
  auto controller = open(host);
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(controller->set_instant_capture(true));
  host.hear({0.7f});
  host.settle();
  // Samples heard before the press never move the meter.
  EXPECT_EQ(controller->level(), 0.0f) << "the pre-roll does not move the level";

  ASSERT_TRUE(controller->begin_recording());
  const struct {
    std::vector<float> block;
    float level;
  } steps[] = {
      {{0.1f, -0.5f, 0.2f}, 0.5f},
      {{0.1f, -0.05f}, 0.18f * 0.1f + 0.82f * 0.5f},
      {{-0.9f}, 0.9f},
      {{}, 0.82f * 0.9f},
      {{0.0f, -3.0f}, 1.0f},
  };
  for (const auto& step : steps) {
    host.hear(step.block);
    host.settle();
    EXPECT_FLOAT_EQ(controller->level(), step.level);
  }
  ASSERT_TRUE(controller->stop_capture());
  ASSERT_TRUE(controller->begin_recording());
  // Each new press resets the level to zero.
  EXPECT_EQ(controller->level(), 0.0f);
}

// A stream error is only printed to stderr with an "[audio]" prefix; the recording goes on, and
// samples from before and after the error are both kept.
TEST(CaptureController, StreamErrorsOnlyGoToTheErrorStream) {
  StandinAudioHost host(MONO_16K);
  auto controller = open(host);
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(controller->begin_recording());
  host.hear({0.5f});
  ::testing::internal::CaptureStderr();
  host.report_error("device unplugged");
  host.settle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[audio] stream error: device unplugged\n");
  host.hear({0.25f});
  host.settle();
  EXPECT_EQ(controller->stop_capture(), (std::vector<float>{0.5f, 0.25f}));
}

// Blocks of BLOCK samples, each filled with its own number. Every recording
// must hold whole consecutive blocks, no block may appear in two recordings,
// and with instant capture on nothing between two recordings may be lost
// unless the pre-roll overflowed (then its oldest block is cut short, since
// BLOCK does not divide the ring).
TEST(CaptureController, KeepsEveryBlockExactlyOnceWhilePressesAndReleasesRaceTheAudioThread) {
  // At 8 kHz mono the pre-roll holds 4000 samples; 4000 % 30 = 10, so an overflowing ring cuts its
  // oldest block.
  constexpr std::size_t BLOCK = 30;
  StandinAudioHost host(InputConfig{.channels = 1, .sample_rate = 8000});
  auto controller = open(host);
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(4000 % BLOCK, 0u);

  std::atomic<bool> done{false};
  std::thread microphone([&] {
    // The feeding thread produces only while the stream plays, numbering each block one higher
    // than the last, as a device would.
    for (float number = 0; !done.load();) {
      if (!host.playing()) {
        std::this_thread::yield();
        continue;
      }
      host.hear(filled(BLOCK, number));
      host.settle();
      number += 1;
    }
  });

  // Shared by every round of both modes, so a block recorded twice or skipped shows across
  // recordings.
  float last = -1;  // number of the last block recorded so far
  // Splits a recording into runs of equal values, each run being one block or the cut front of
  // one.
  auto check = [&](const std::vector<float>& samples, bool instant, bool may_skip, int round) {
    std::size_t start = 0;
    bool first = true;
    while (start < samples.size()) {
      std::size_t end = start;
      while (end < samples.size() && samples[end] == samples[start]) ++end;
      const float number = samples[start];
      const std::size_t length = end - start;
      if (first) {
        ASSERT_GT(number, last) << "round " << round << ": a block recorded twice";
        const bool cut = length < BLOCK;
        ASSERT_TRUE(!cut || instant) << "round " << round << ": a recording without pre-roll begins mid-block";
        // Only a whole first block under instant capture must follow straight on, because a cut
        // block means the ring overflowed and dropped older ones.
        if (instant && !cut && !may_skip) {
          ASSERT_EQ(number, last + 1) << "round " << round << ": blocks lost between recordings";
        }
      } else {
        ASSERT_EQ(number, last + 1) << "round " << round << ": a gap inside the recording";
      }
      // Every run is a whole block, except that the first run may be cut short.
      ASSERT_TRUE(length == BLOCK || (first && length < BLOCK)) << "round " << round;
      last = number;
      first = false;
      start = end;
    }
  };

  // Runs the rounds with instant capture off first, then on, with one microphone thread
  // throughout.
  for (const bool instant : {false, true}) {
    ASSERT_TRUE(controller->set_instant_capture(instant));
    // Blocks heard before instant capture came on were never meant to be kept.
    bool may_skip = true;
    for (int round = 0; round < 150; ++round) {
      ASSERT_TRUE(controller->begin_recording());
      // A hold time of 0 to 400 µs moves each release to a different point in the feeding thread's
      // loop.
      std::this_thread::sleep_for(std::chrono::microseconds(round % 5 * 100));
      auto samples = controller->stop_capture();
      ASSERT_TRUE(samples.has_value());
      check(*samples, instant, may_skip, round);
      // Once a recording holds samples, every later one in this mode must pick up exactly where it
      // ended.
      may_skip = may_skip && samples->empty();
      // A failed ASSERT inside check only returns from the lambda, so the loop asks for fatal
      // failures itself.
      if (::testing::Test::HasFatalFailure()) break;
    }
  }
  // Stops the feeding thread before the controller and host it uses go out of scope.
  done.store(true);
  microphone.join();
}

}  // namespace
}  // namespace sprelo
