#include "core/models/status.h"

#include <ranges>

#include "core/models/catalog.h"
#include "core/models/installed.h"
#include "core/models/resolution.h"
#include "core/store/settings_file.h"
#include "core/text/path_text.h"

namespace sprelo {

HardwareInfo hardware_info(const Settings& settings, const MachineProfile& profile,
                           const ObservedGpuBackend& observed) {
  HardwareInfo hardware{
      .total_ram_mb = profile.total_ram_mb,
      .logical_cores = profile.logical_cores,
      .cpu_class = std::string(cpu_class_name(profile.cpu_class)),
      .cpu_measured = settings.cpu_benchmark_ms.has_value(),
      .gpu_backend = std::nullopt,
      .gpu_observed = false,
  };
  switch (observed.kind) {
    case ObservedGpuBackend::Kind::Named:
      hardware.gpu_backend = observed.name;
      hardware.gpu_observed = true;
      break;
    case ObservedGpuBackend::Kind::NoneFound:
      hardware.gpu_observed = true;
      break;
    case ObservedGpuBackend::Kind::NotObserved:
      hardware.gpu_backend = settings.gpu_backend;
      hardware.gpu_observed = settings.gpu_backend.has_value();
      break;
  }
  return hardware;
}

std::expected<ModelStatus, std::string> model_status(const Settings& settings, const ModelEnvironment& environment) {
  const MachineProfile profile = environment.profile(settings);
  const std::filesystem::path folder = models_dir(environment.data_dir);

  ModelStatus status;
  std::expected<Recommendation, std::string> recommended =
      recommend_for_display(profile, needs_multilingual_model(settings), folder);
  if (!recommended) return std::unexpected(std::move(recommended.error()));
  status.recommended = std::move(*recommended);

  const Installed record = load_installed_manifest(folder);
  for (const InstalledModel& line : std::views::values(record.models)) {
    const CatalogEntry* entry = catalog_entry(line.id);
    status.installed.push_back({
        .id = line.id,
        .file = line.file,
        .bytes = line.bytes,
        .integrity = entry != nullptr ? std::string(integrity_name(model_integrity(folder, *entry, false)))
                                      : std::string("Unknown"),
    });
  }
  status.has_stt_model =
      resolve_model_with(settings, environment.data_dir, profile, environment.shipped_models_dir).has_value();
  status.hardware = hardware_info(settings, profile, environment.observed_gpu);
  status.models_dir = lossy_path_text(folder);
  return status;
}

std::expected<ModelStatus, std::string> get_model_status(const ModelEnvironment& environment) {
  const std::expected<LoadedSettings, EngineError> loaded = load_settings(environment.data_dir);
  if (!loaded) return std::unexpected(fmt_engine_error(loaded.error()));
  return model_status(loaded->settings, environment);
}

}  // namespace sprelo
