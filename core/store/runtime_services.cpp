/*
 * Holds the values shared between the runtime thread and command threads, each in a function-local
 * static or a namespace-scope atomic. The language codes, the engine's model choice and the
 * loaded-model record each sit in their own SharedSlot, replaced whole by set and copied out by
 * get, so two slots can change independently of each other. post_to_runtime reads the window
 * pointer and the settings-change flag, both atomics. ModelGate pairs a mutex, a condition
 * variable and one flag, so at most one readiness signal is pending between signal and wait or
 * try_wait.
 */
#include "core/store/runtime_services.h"

#include <atomic>
#include <shared_mutex>
#include <utility>

namespace sprelo {
namespace {

// One value behind a reader-writer lock: readers never block each other.
template <typename T>
class SharedSlot {
 public:
  // The exclusive lock keeps every get from copying value_ while it is being replaced.
  void set(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }
  // Returns a copy taken under a shared lock, so a caller never holds a reference into the slot.
  T get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }

 private:
  // Mutable so that the const get can lock it.
  mutable std::shared_mutex mutex_;
  T value_{};
};

// Function-local statics are built on first use, so no slot depends on the order in which
// namespace-scope objects are initialised.
SharedSlot<std::optional<std::string>>& primary_language_slot() {
  static SharedSlot<std::optional<std::string>> slot;
  return slot;
}

SharedSlot<std::optional<std::string>>& secondary_language_slot() {
  static SharedSlot<std::optional<std::string>> slot;
  return slot;
}

SharedSlot<std::optional<EngineModelChoice>>& model_choice_slot() {
  static SharedSlot<std::optional<EngineModelChoice>> slot;
  return slot;
}

SharedSlot<std::optional<LoadedModelInfo>>& loaded_model_slot() {
  static SharedSlot<std::optional<LoadedModelInfo>> slot;
  return slot;
}

ModelGate& model_gate() {
  static ModelGate gate;
  return gate;
}

std::atomic<bool> multilingual_model{false};
std::atomic<RuntimeWindow*> runtime_window{nullptr};
std::atomic<bool> settings_change_mark{false};

}  // namespace

ArmedRoutes& armed_routes() {
  static ArmedRoutes routes;
  return routes;
}

// Two separate sets: a reader between them can see the new primary paired with the old secondary.
void set_session_languages(std::string primary_code, std::optional<std::string> secondary_code) {
  primary_language_slot().set(std::move(primary_code));
  secondary_language_slot().set(std::move(secondary_code));
}

// An empty slot, as before the first set_session_languages, reads as "en".
std::string session_primary_language() { return primary_language_slot().get().value_or("en"); }

std::optional<std::string> session_secondary_language() { return secondary_language_slot().get(); }

// The previous pointer is discarded, not deleted.
void install_runtime_window(RuntimeWindow* window) { runtime_window.exchange(window); }

bool runtime_window_installed() { return runtime_window.load() != nullptr; }

bool post_to_runtime(std::uint32_t message) {
  // Marked first: a runtime that publishes its window after the look below
  // takes the mark after that, and so never misses the change.
  if (message == MSG_SETTINGS_CHANGED) settings_change_mark.store(true);
  // With no window, before an install or after a withdrawal, this gives false, but a settings mark
  // set above stays for the runtime to take.
  RuntimeWindow* window = runtime_window.load();
  if (window == nullptr) return false;
  return window->post(message);
}

// Reads and clears in one atomic step, so two takers never both see the same mark.
bool take_settings_change_mark() { return settings_change_mark.exchange(false); }

void ModelGate::signal() {
  std::lock_guard lock(mutex_);
  // Set under the lock, so a waiter testing its predicate cannot miss it. notify_all wakes every
  // waiter, but only the first to retake the lock finds ready_ true and consumes it, and the rest
  // go back to waiting.
  ready_ = true;
  opened_.notify_all();
}

void ModelGate::wait() {
  std::unique_lock lock(mutex_);
  // The predicate form returns at once when a signal is already pending and rides out spurious
  // wakeups.
  opened_.wait(lock, [this] { return ready_; });
  ready_ = false;
}

bool ModelGate::try_wait() {
  std::lock_guard lock(mutex_);
  // Gives the old flag and clears it in one locked step, so it is true once per pending signal.
  return std::exchange(ready_, false);
}

void signal_model_ready() { model_gate().signal(); }

void wait_model_ready() { model_gate().wait(); }

bool try_wait_model_ready() { return model_gate().try_wait(); }

void publish_engine_model_choice(std::optional<EngineModelChoice> choice) {
  model_choice_slot().set(std::move(choice));
}

std::optional<EngineModelChoice> engine_model_choice() { return model_choice_slot().get(); }

void publish_loaded_model_info(std::optional<LoadedModelInfo> info) { loaded_model_slot().set(std::move(info)); }

std::optional<LoadedModelInfo> loaded_model_info() { return loaded_model_slot().get(); }

void set_loaded_model_multilingual(bool multilingual) { multilingual_model.store(multilingual); }

bool loaded_model_multilingual() { return multilingual_model.load(); }

}  // namespace sprelo
