#pragma once
// Looking at the process-wide model gate from a test without hanging on it.

#include <atomic>
#include <chrono>
#include <thread>

#include "core/store/runtime_services.h"

namespace sprelo::testing {

// Whether the model gate is open; consumes the opening. A closed gate is
// opened after a short wait, only to free the thread that waited on it.
inline bool model_gate_was_open() {
  std::atomic<bool> passed = false;
  std::thread waiter([&] {
    wait_model_ready();
    passed = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!passed && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool was_open = passed;
  if (!was_open) signal_model_ready();
  waiter.join();
  return was_open;
}

}  // namespace sprelo::testing
