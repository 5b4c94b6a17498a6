#include "core/store/runtime_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/eventually.h"

namespace sprelo {
namespace {

using testing::eventually;

TEST(SessionLanguages, PrimaryIsEnglishUntilSetAndSecondaryMayBeAbsent) {
  EXPECT_EQ(session_primary_language(), "en");
  EXPECT_EQ(session_secondary_language(), std::nullopt);
  set_session_languages("ur", "en");
  EXPECT_EQ(session_primary_language(), "ur");
  EXPECT_EQ(session_secondary_language(), "en");
  set_session_languages("ur", std::nullopt);
  EXPECT_EQ(session_secondary_language(), std::nullopt);
}

class RecordingWindow : public RuntimeWindow {
 public:
  bool post(std::uint32_t message) override {
    posted.push_back(message);
    return true;
  }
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

// Runs a wait on a thread of its own. A wait that never returns fails the
// test instead of hanging it: its thread is then left behind, holding
// everything it uses.
class Waiter {
 public:
  explicit Waiter(std::function<void()> wait)
      : state_(std::make_shared<State>()), thread_([state = state_, wait = std::move(wait)] {
          state->reached = true;
          wait();
          state->passed = true;
        }) {}
  ~Waiter() {
    if (state_->passed) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  // Whether the thread came as far as its wait.
  bool reached_the_wait() const { return eventually([this] { return state_->reached.load(); }); }
  // Whether the wait has returned by now.
  bool has_passed() const { return state_->passed; }
  // Whether the wait returned before a generous deadline.
  bool passes() const { return eventually([this] { return state_->passed.load(); }); }

 private:
  struct State {
    std::atomic<bool> reached{false};
    std::atomic<bool> passed{false};
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

TEST(ModelGate, ASignalBeforeTheWaitIsKeptAndConsumedOnce) {
  const auto gate = std::make_shared<ModelGate>();
  gate->signal();
  gate->signal();
  Waiter first([gate] { gate->wait(); });
  EXPECT_TRUE(first.passes());
  EXPECT_FALSE(gate->try_wait());  // the two signals counted as one, and the wait took it
}

TEST(ModelGate, AWaitOnAnotherThreadIsReleasedAndTheGateClosesBehindIt) {
  const auto gate = std::make_shared<ModelGate>();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Waiter waiter([gate] { gate->wait(); });
    ASSERT_TRUE(waiter.reached_the_wait());
    EXPECT_FALSE(waiter.has_passed());
    gate->signal();
    EXPECT_TRUE(waiter.passes());
    EXPECT_FALSE(gate->try_wait());  // closed behind the wait
  }
  gate->signal();
  EXPECT_TRUE(gate->try_wait());
  EXPECT_FALSE(gate->try_wait());
}

TEST(ModelGate, TheProcessWideGateOpensForTheRuntime) {
  (void)try_wait_model_ready();  // whatever an earlier test of this process left open
  Waiter runtime(wait_model_ready);
  ASSERT_TRUE(runtime.reached_the_wait());
  EXPECT_FALSE(runtime.has_passed());
  signal_model_ready();
  EXPECT_TRUE(runtime.passes());
  EXPECT_FALSE(try_wait_model_ready());
}

TEST(LoadedModel, UnpublishedUntilTheEngineHasStarted) {
  publish_loaded_model_info(std::nullopt);  // as before any engine has started
  set_loaded_model_multilingual(false);
  EXPECT_EQ(loaded_model_info(), std::nullopt);
  EXPECT_FALSE(loaded_model_multilingual());
  publish_loaded_model_info(LoadedModelInfo{"ggml-base-q5_1.bin"});
  set_loaded_model_multilingual(true);
  EXPECT_EQ(loaded_model_info(), LoadedModelInfo{"ggml-base-q5_1.bin"});
  EXPECT_TRUE(loaded_model_multilingual());
  publish_loaded_model_info(std::nullopt);  // the engine has stopped
  set_loaded_model_multilingual(false);
  EXPECT_EQ(loaded_model_info(), std::nullopt);
}

}  // namespace
}  // namespace sprelo
