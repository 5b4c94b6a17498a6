#include "core/store/runtime_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace sprelo {
namespace {

using namespace std::chrono_literals;

TEST(SessionLanguages, PrimaryIsEnglishUntilSetAndSecondaryMayBeAbsent) {
  EXPECT_EQ(session_primary_language(), "en");
  EXPECT_EQ(session_secondary_language(), std::nullopt);
  set_session_languages("ur", "en");
  EXPECT_EQ(session_primary_language(), "ur");
  EXPECT_EQ(session_secondary_language(), "en");
  set_session_languages("ur", std::nullopt);
  EXPECT_EQ(session_secondary_language(), std::nullopt);
}

TEST(HotkeyRecording, FollowsTheHook) {
  EXPECT_FALSE(hotkey_recording());
  set_hotkey_recording(true);
  EXPECT_TRUE(hotkey_recording());
  set_hotkey_recording(false);
  EXPECT_FALSE(hotkey_recording());
}

class RecordingWindow : public RuntimeWindow {
 public:
  void post(std::uint32_t message) override { posted.push_back(message); }
  std::vector<std::uint32_t> posted;
};

TEST(RuntimeWindow, NothingIsPostedUntilAWindowIsInstalled) {
  EXPECT_EQ(MSG_SETTINGS_CHANGED, 0x8015u);
  EXPECT_EQ(MSG_RUN_VOICE_NOTE, 0x8019u);
  EXPECT_FALSE(runtime_window_installed());
  EXPECT_FALSE(post_to_runtime(MSG_SETTINGS_CHANGED));

  RecordingWindow window;
  install_runtime_window(&window);
  EXPECT_TRUE(runtime_window_installed());
  EXPECT_TRUE(post_to_runtime(MSG_SETTINGS_CHANGED));
  EXPECT_TRUE(post_to_runtime(MSG_RUN_VOICE_NOTE));
  install_runtime_window(nullptr);
  EXPECT_EQ(window.posted, (std::vector<std::uint32_t>{MSG_SETTINGS_CHANGED, MSG_RUN_VOICE_NOTE}));
}

// Waits on the gate from another thread and tells whether that wait has returned.
class Waiter {
 public:
  explicit Waiter(ModelGate& gate) : thread_([&gate, this] {
      gate.wait();
      passed_ = true;
    }) {}
  ~Waiter() { thread_.join(); }

  bool passed_within(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!passed_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return passed_;
  }

 private:
  std::atomic<bool> passed_{false};
  std::thread thread_;
};

TEST(ModelGate, ASignalBeforeTheWaitIsKeptAndConsumedOnce) {
  ModelGate gate;
  gate.signal();
  gate.signal();
  gate.wait();  // returns at once: the two signals count as one
  Waiter second(gate);
  EXPECT_FALSE(second.passed_within(30ms));
  gate.signal();
  EXPECT_TRUE(second.passed_within(5000ms));
}

TEST(ModelGate, AWaitOnAnotherThreadIsReleasedAndTheGateClosesBehindIt) {
  ModelGate gate;
  {
    Waiter first(gate);
    EXPECT_FALSE(first.passed_within(20ms));
    gate.signal();
    EXPECT_TRUE(first.passed_within(5000ms));
  }
  Waiter next(gate);
  EXPECT_FALSE(next.passed_within(20ms));
  gate.signal();
  EXPECT_TRUE(next.passed_within(5000ms));
}

TEST(ModelGate, TheProcessWideGateOpensForTheRuntime) {
  signal_model_ready();
  wait_model_ready();
}

TEST(LoadedModel, UnpublishedUntilTheEngineHasStarted) {
  EXPECT_EQ(loaded_model_info(), std::nullopt);
  EXPECT_FALSE(loaded_model_multilingual());
  publish_loaded_model_info({"ggml-base-q5_1.bin"});
  set_loaded_model_multilingual(true);
  EXPECT_EQ(loaded_model_info(), LoadedModelInfo{"ggml-base-q5_1.bin"});
  EXPECT_TRUE(loaded_model_multilingual());
}

}  // namespace
}  // namespace sprelo
