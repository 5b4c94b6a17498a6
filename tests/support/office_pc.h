#pragma once
// The ordinary machine the model tests choose models for: 8 GB of memory,
// 8 processors, no graphics backend and no model running.

#include <filesystem>
#include <optional>

#include "core/models/environment.h"

namespace sprelo::testing {

inline ModelEnvironment office_pc(const std::filesystem::path& data_dir) {
  return {.data_dir = data_dir,
          .machine = {.installed_memory_kb = 8192ull * 1024, .logical_processors = 8},
          .observed_gpu = {ObservedGpuBackend::Kind::NoneFound, ""},
          .shipped_models_dir = std::nullopt,
          .running = std::nullopt};
}

}  // namespace sprelo::testing
