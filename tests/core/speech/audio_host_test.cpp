#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "core/speech/audio.h"

namespace sprelo {
namespace {

bool is_capture_error(const std::string& text) {
  if (text == "no default input device") return true;
  for (const std::string_view prefix : {"default_input_config: ", "unsupported sample format ", "build_input_stream: ",
                                        "prime play: ", "prime pause: "}) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

// Whatever this machine has (a microphone, a sound server, nothing at all),
// opening it gives a working controller or one of the capture errors.
TEST(SystemAudioHost, OpensTheMachinesMicrophoneOrSaysWhyNot) {
  auto controller = open_input();
  if (!controller) {
    EXPECT_EQ(controller.error().kind(), EngineError::Kind::Audio);
    EXPECT_TRUE(is_capture_error(controller.error().text())) << controller.error().text();
    return;
  }
  ASSERT_TRUE((*controller)->begin_recording());
  auto samples = (*controller)->stop_capture();
  ASSERT_TRUE(samples.has_value()) << fmt_engine_error(samples.error());
  EXPECT_EQ(samples->size() % (*controller)->channels(), 0u);
}

// miniaudio's null device runs the real stream path: build, play, pause and
// blocks of silence on the library's own audio thread.
TEST(SilentAudioHost, RecordsSilenceThroughTheRealStream) {
  auto host = silent_audio_host();
  auto opened = open_input(*host);
  ASSERT_TRUE(opened.has_value()) << fmt_engine_error(opened.error());
  CaptureController& controller = **opened;
  ASSERT_GT(controller.channels(), 0);
  ASSERT_GT(controller.sample_rate(), 0u);

  ASSERT_TRUE(controller.begin_recording());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  auto samples = controller.stop_capture();
  ASSERT_TRUE(samples.has_value()) << fmt_engine_error(samples.error());
  EXPECT_FALSE(samples->empty());
  EXPECT_EQ(samples->size() % controller.channels(), 0u);
  EXPECT_TRUE(std::ranges::all_of(*samples, [](float s) { return s == 0.0f; }));
  EXPECT_EQ(controller.level(), 0.0f);

  // With instant capture on, a press that is released at once still holds the pre-roll.
  ASSERT_TRUE(controller.set_instant_capture(true));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(controller.begin_recording());
  auto preroll = controller.stop_capture();
  ASSERT_TRUE(preroll.has_value()) << fmt_engine_error(preroll.error());
  EXPECT_FALSE(preroll->empty());
  ASSERT_TRUE(controller.set_instant_capture(false));
}

}  // namespace
}  // namespace sprelo
