#pragma once
// A runtime window for tests: published while the guard lives, it records
// what was posted to it.

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/store/runtime_services.h"

namespace sprelo::testing {

class RecordingRuntimeWindow final : public RuntimeWindow {
 public:
  RecordingRuntimeWindow() { install_runtime_window(this); }
  ~RecordingRuntimeWindow() override { install_runtime_window(nullptr); }
  RecordingRuntimeWindow(const RecordingRuntimeWindow&) = delete;
  RecordingRuntimeWindow& operator=(const RecordingRuntimeWindow&) = delete;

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

}  // namespace sprelo::testing
