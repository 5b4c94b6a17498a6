#pragma once
// Waiting in a test for what another thread does: the condition itself is
// looked at again and again until a deadline generous enough for a machine
// under heavy load, never a fixed pause that is hoped to be long enough.

#include <chrono>
#include <functional>
#include <thread>

namespace sprelo::testing {

inline constexpr std::chrono::seconds GENEROUS_DEADLINE{30};

// Whether `condition` held before the deadline passed; looks every millisecond.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = GENEROUS_DEADLINE) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace sprelo::testing
