#pragma once
// Looking at the process-wide model gate from a test without waiting on it.

#include "core/store/runtime_services.h"

namespace sprelo::testing {

// Watches the process-wide model gate over a test's steps. The gate is closed
// when the watch starts, so an opening an earlier test of the same process
// left behind does not count.
class ModelGateWatch {
 public:
  ModelGateWatch() { (void)try_wait_model_ready(); }

  // Whether the gate was opened since the watch started or since the last
  // look; closes it again.
  bool opened() { return try_wait_model_ready(); }
};

}  // namespace sprelo::testing
