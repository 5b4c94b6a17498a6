#include "winshell/hook_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/eventually.h"
#include "winshell/standin/key_state.h"
#include "winshell/standin/keyboard_hook.h"

namespace sprelo {
namespace {

using testing::eventually;

constexpr std::uint32_t CTRL = 0xA2;
constexpr std::uint32_t WIN = 0x5B;
const HotkeySetting CHORD{.vk = CTRL, .vk2 = WIN, .toggle = false};

// The runtime window, posted to from the hook thread.
class SharedTarget final : public HotkeyTarget {
 public:
  void post_hotkey_state(bool start) override {
    std::lock_guard lock(mutex_);
    states_.push_back(start);
  }
  void post_edge_report(std::uint64_t, std::uint64_t) override {
    std::lock_guard lock(mutex_);
    ++reports_;
  }
  std::vector<bool> states() {
    std::lock_guard lock(mutex_);
    return states_;
  }
  int reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<bool> states_;
  int reports_ = 0;
};

struct Rig {
  explicit Rig(StandinHookFaults faults = {})
      : hook(std::make_shared<StandinKeyboardHook>(std::move(faults))) {
    auto owned_keys = std::make_unique<StandinKeyState>();
    keys = owned_keys.get();
    thread = spawn_hook_thread(hook, std::move(owned_keys), target, CHORD, state);
  }

  // A key event of a hotkey key at the desktop: the keyboard changes, the
  // hook sees it, and the test waits for its report, so the keyboard does
  // not run ahead of the machine's partner test.
  void key(std::uint32_t vk, bool down) {
    const int reports = target.reports();
    keys->set_down(vk, down);
    ASSERT_TRUE(hook->see({.vk = vk, .down = down}));
    ASSERT_TRUE(eventually([&] { return target.reports() == reports + 1; }));
  }

  HotkeyState state;
  SharedTarget target;
  std::shared_ptr<StandinKeyboardHook> hook;
  StandinKeyState* keys = nullptr;
  std::unique_ptr<HookThread> thread;
};

TEST(HookThread, RunsTheHotkeyMachineOnTheHookThreadForTheDesktopAndThePage) {
  Rig rig;
  ASSERT_EQ(rig.thread->install_failure(), std::nullopt);
  rig.key(CTRL, true);
  rig.key(WIN, true);
  // The page reports the same press once more: it changes nothing.
  EXPECT_TRUE(post_synthetic_key(WIN, true, rig.state));
  ASSERT_TRUE(eventually([&] { return rig.target.reports() == 3; }));
  rig.key(WIN, false);
  rig.key(CTRL, false);
  EXPECT_EQ(rig.target.states(), (std::vector<bool>{true, false}));

  stop_hook_thread(*rig.thread);
  EXPECT_FALSE(post_synthetic_key(WIN, true, rig.state)) << "no thread takes the page's edges any more";
}

TEST(HookThread, AHookThatCannotBeInstalledIsReportedAndNeverTakesEdges) {
  Rig rig({.install_error = "no desktop"});
  EXPECT_EQ(rig.thread->install_failure(), "hotkey: SetWindowsHookExW failed (no desktop), no hotkey will ever fire");
  EXPECT_FALSE(post_synthetic_key(WIN, true, rig.state));
  EXPECT_EQ(reinstall_hook(*rig.thread), ReinstallResult::NoAnswer);
}

TEST(HookThread, AnswersAReinstallRequestOrIsGivenUpOn) {
  const struct {
    const char* what;
    StandinHookFaults faults;
    bool stopped_first;
    ReinstallResult result;
  } cases[] = {
      {"installed", {}, false, ReinstallResult::Installed},
      {"the new hook refused", {.reinstall_fails = true}, false, ReinstallResult::InstallFailed},
      {"no answer in time", {.reinstall_unanswered = true}, false, ReinstallResult::NoAnswer},
      {"the thread has ended", {}, true, ReinstallResult::NoAnswer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.faults);
    if (c.stopped_first) stop_hook_thread(*rig.thread);
    EXPECT_EQ(reinstall_hook(*rig.thread, std::chrono::milliseconds(50)), c.result);
  }
}

TEST(HookThread, ReinstallLogLineNamesTheResult) {
  EXPECT_EQ(hook_reinstalled_line(ReinstallResult::Installed, true),
            "hotkey: hook reinstalled after settings save (ok; priority raised = true)");
  EXPECT_EQ(hook_reinstalled_line(ReinstallResult::InstallFailed, false),
            "hotkey: hook reinstalled after settings save (install FAILED, old hook kept; priority raised = false)");
  EXPECT_EQ(hook_reinstalled_line(ReinstallResult::NoAnswer, true),
            "hotkey: hook reinstalled after settings save (hook thread did not answer; priority raised = true)");
}

}  // namespace
}  // namespace sprelo
