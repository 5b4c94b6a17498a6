#pragma once
// What the model manager's commands read besides the settings file and the
// model folders: the data directory, the machine's facts, the graphics backend
// the speech engine observed, the folder of shipped models and the speech
// model the runtime is running. Tests pass their own; the program reads it live.

#include <filesystem>
#include <optional>
#include <string>

#include "core/models/machine_profile.h"
#include "core/speech/gpu_backend_watch.h"
#include "core/store/settings.h"

namespace sprelo {

// The speech model the runtime thread runs, once its engine has started.
struct RunningModel {
  bool multilingual = false;
  std::optional<std::string> file_name;  // none when the runtime does not know it

  bool operator==(const RunningModel&) const = default;
};

// The runtime's published record with its multilingual flag; none before the
// engine has started, which counts as no model running.
std::optional<RunningModel> running_model();

struct ModelEnvironment {
  std::filesystem::path data_dir;
  MachineFacts machine;
  ObservedGpuBackend observed_gpu;
  std::optional<std::filesystem::path> shipped_models_dir;  // the folder "models" beside the executable
  std::optional<RunningModel> running;

  // The profile of this machine under the settings.
  MachineProfile profile(const Settings& settings) const;
};

// The environment of this process as it is now.
ModelEnvironment current_model_environment();

}  // namespace sprelo
