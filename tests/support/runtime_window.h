#pragma once
// Runtime windows for tests: one that records what was posted to it, and one
// that is also published as the runtime's window while it lives.

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/store/runtime_services.h"

namespace sprelo::testing {

class PostRecorder : public RuntimeWindow {
 public:
  bool post(std::uint32_t message) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(message);
    return true;
  }
  std::vector<std::uint32_t> posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> posted_;
};

class RecordingRuntimeWindow final : public PostRecorder {
 public:
  RecordingRuntimeWindow() { install_runtime_window(this); }
  ~RecordingRuntimeWindow() override { install_runtime_window(nullptr); }
  RecordingRuntimeWindow(const RecordingRuntimeWindow&) = delete;
  RecordingRuntimeWindow& operator=(const RecordingRuntimeWindow&) = delete;
};

}  // namespace sprelo::testing
