#include "winshell/secure_field.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "winshell/standin/standin_desktop.h"

namespace sprelo {
namespace {

using std::chrono::milliseconds;

// What the stand-in UI Automation answers, shared with the worker thread.
// While `hanging` is set it blocks like a target whose provider does not
// respond, until the test lets it go.
struct AutomationScript {
  std::mutex mutex;
  std::condition_variable released;
  std::optional<bool> is_password;
  bool hanging = false;
  std::atomic<int> opened = 0;
  std::atomic<int> asked = 0;

  void set(std::optional<bool> answer, bool hang) {
    {
      std::lock_guard lock(mutex);
      is_password = answer;
      hanging = hang;
    }
    released.notify_all();
  }
};

class ScriptedAutomation final : public FocusAutomation {
 public:
  explicit ScriptedAutomation(std::shared_ptr<AutomationScript> script) : script_(std::move(script)) {}
  std::optional<bool> focused_is_password() override {
    ++script_->asked;
    std::unique_lock lock(script_->mutex);
    script_->released.wait(lock, [&] { return !script_->hanging; });
    return script_->is_password;
  }

 private:
  std::shared_ptr<AutomationScript> script_;
};

// A desktop whose UI Automation follows the script.
std::shared_ptr<AutomationScript> script_automation(StandinDesktop& desktop) {
  auto script = std::make_shared<AutomationScript>();
  desktop.automation = [script] {
    ++script->opened;
    return std::make_unique<ScriptedAutomation>(script);
  };
  return script;
}

// Generous budget: these answers come quickly and must not time out on a loaded machine.
constexpr milliseconds GENEROUS_BUDGET{10'000};

TEST(SecureField, ClassAndStyleDecideFirstAndUiAutomationDecidesTheRest) {
  constexpr std::uint32_t PASSWORD = EDIT_PASSWORD_STYLE;
  const struct {
    std::string name;
    std::optional<FocusedControl> focus;
    bool uia_available;
    std::optional<bool> uia_says;
    SecureFieldStatus status;
    bool uia_asked;
  } cases[] = {
      {"password edit", FocusedControl{"Edit", PASSWORD | 0x50010000}, true, false, SecureFieldStatus::Detected, false},
      {"upper-case edit", FocusedControl{"EDIT", PASSWORD}, true, false, SecureFieldStatus::Detected, false},
      {"rich edit of any case", FocusedControl{"RichEdit20W", PASSWORD}, true, false, SecureFieldStatus::Detected,
       false},
      {"RICHEDIT50W", FocusedControl{"RICHEDIT50W", PASSWORD}, true, false, SecureFieldStatus::Detected, false},
      {"plain edit asks UI Automation", FocusedControl{"Edit", 0x50010000}, true, false, SecureFieldStatus::NotDetected,
       true},
      {"browser password field", FocusedControl{"Chrome_RenderWidgetHostHWND", 0}, true, true,
       SecureFieldStatus::Detected, true},
      {"password style on another class", FocusedControl{"Static", PASSWORD}, true, false,
       SecureFieldStatus::NotDetected, true},
      {"edit with a longer name", FocusedControl{"EditX", PASSWORD}, true, false, SecureFieldStatus::NotDetected, true},
      {"no class name", FocusedControl{std::nullopt, PASSWORD}, true, true, SecureFieldStatus::Detected, true},
      {"no focus window", std::nullopt, true, false, SecureFieldStatus::NotDetected, true},
      {"property cannot be read", FocusedControl{"Edit", 0}, true, std::nullopt, SecureFieldStatus::Unknown, true},
      {"UI Automation unavailable", FocusedControl{"Edit", 0}, false, std::nullopt, SecureFieldStatus::Unknown, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandinDesktop desktop;
    desktop.focus = c.focus;
    std::shared_ptr<AutomationScript> script;
    if (c.uia_available) {
      script = script_automation(desktop);
      script->set(c.uia_says, false);
    }
    SecureFieldDetector detector(desktop);

    EXPECT_EQ(detector.secure_field_status(GENEROUS_BUDGET), c.status);
    if (script) {
      EXPECT_EQ(script->asked > 0, c.uia_asked);
    }
  }
}

TEST(SecureField, StatusNamesAreTheLoggedWords) {
  EXPECT_EQ(secure_field_status_name(SecureFieldStatus::Detected), "Detected");
  EXPECT_EQ(secure_field_status_name(SecureFieldStatus::NotDetected), "NotDetected");
  EXPECT_EQ(secure_field_status_name(SecureFieldStatus::Unknown), "Unknown");
}

// A hanging provider costs each question its budget and no more; questions
// queued behind it time out too, and once it recovers, the next question gets
// a fresh answer rather than a late one.
TEST(SecureField, AHangingUiAutomationAnswersUnknownWithinTheBudget) {
  StandinDesktop desktop;
  desktop.focus = FocusedControl{"Edit", 0};
  const auto script = script_automation(desktop);
  script->set(false, true);
  SecureFieldDetector detector(desktop);
  constexpr milliseconds BUDGET{100};

  for (int question = 0; question < 2; ++question) {
    const auto asked_at = std::chrono::steady_clock::now();
    EXPECT_EQ(detector.secure_field_status(BUDGET), SecureFieldStatus::Unknown);
    const auto waited = std::chrono::steady_clock::now() - asked_at;
    EXPECT_GE(waited, BUDGET);
    EXPECT_LT(waited, std::chrono::seconds(5)) << "the asker waits for its budget, not for the provider";
  }

  script->set(true, false);
  EXPECT_EQ(detector.secure_field_status(GENEROUS_BUDGET), SecureFieldStatus::Detected);
  EXPECT_EQ(script->opened, 1) << "one automation object serves every question";
}

// The worker creates UI Automation through the owner's desktop, so the
// owner's end waits for a creation under way: a desktop that goes with its
// detector is never used after it.
TEST(SecureField, TheDetectorsEndWaitsForTheCreationOfUiAutomationUnderWay) {
  struct Creation {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool owner_gone = false;
    bool owner_gone_when_done = false;
  };
  const auto creation = std::make_shared<Creation>();
  StandinDesktop desktop;
  desktop.automation = [creation]() -> std::unique_ptr<FocusAutomation> {
    std::unique_lock lock(creation->mutex);
    creation->entered = true;
    creation->changed.notify_all();
    creation->changed.wait(lock, [&] { return creation->released; });
    creation->owner_gone_when_done = creation->owner_gone;
    return nullptr;
  };
  auto detector = std::make_unique<SecureFieldDetector>(desktop);
  EXPECT_EQ(detector->secure_field_status(milliseconds(1)), SecureFieldStatus::Unknown);
  {
    std::unique_lock lock(creation->mutex);
    creation->changed.wait(lock, [&] { return creation->entered; });
  }

  std::thread owner_end([&] {
    detector.reset();
    std::lock_guard lock(creation->mutex);
    creation->owner_gone = true;
    creation->changed.notify_all();
  });
  {
    // Long enough for an end that does not wait to show itself.
    std::unique_lock lock(creation->mutex);
    creation->changed.wait_for(lock, milliseconds(300), [&] { return creation->owner_gone; });
    creation->released = true;
    creation->changed.notify_all();
  }
  owner_end.join();

  EXPECT_FALSE(creation->owner_gone_when_done) << "the detector ended while its desktop was still in use";
}

}  // namespace
}  // namespace sprelo
