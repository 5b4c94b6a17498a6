/*
 * Reads the live state of the process for the model commands. running_model joins the runtime's
 * published model information with its multilingual flag, and current_model_environment gathers
 * the data directory, machine facts, observed graphics backend, shipped models folder and running
 * model into one value.
 */
#include "core/models/environment.h"

#include "core/models/resolution.h"
#include "core/speech/stt.h"
#include "core/store/data_dir.h"
#include "core/store/runtime_services.h"

namespace sprelo {

std::optional<RunningModel> running_model() {
  const std::optional<LoadedModelInfo> info = loaded_model_info();
  if (!info) return std::nullopt;
  return RunningModel{loaded_model_multilingual(), info->file_name};
}

MachineProfile ModelEnvironment::profile(const Settings& settings) const {
  return machine_profile_from(settings, machine, observed_gpu);
}

ModelEnvironment current_model_environment() {
  return {data_dir(), machine_facts(), observed_gpu_backend(), shipped_models_dir(), running_model()};
}

}  // namespace sprelo
