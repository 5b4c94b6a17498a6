#pragma once
// The model manager's header: whether any speech model can be loaded, the
// lines of "installed.json" with the state of their files, the recommended
// model, the machine as the recommendation sees it, and the models folder.
// Everything is read afresh from the settings and the file system.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/models/environment.h"
#include "core/models/recommendation.h"
#include "core/store/settings.h"

namespace sprelo {

// One line of "installed.json" with the quick integrity of its file.
struct InstalledModelView {
  std::string id;
  std::string file;
  std::uint64_t bytes = 0;
  std::string integrity;  // "Ok", "Missing", "Partial", "ChecksumMismatch"; "Unknown" for an id outside the catalog

  bool operator==(const InstalledModelView&) const = default;
};

struct HardwareInfo {
  std::uint32_t total_ram_mb = 0;
  std::uint32_t logical_cores = 0;
  std::string cpu_class;                   // "not yet measured", "slow", "mid" or "fast"
  bool cpu_measured = false;               // the settings hold a CPU benchmark
  std::optional<std::string> gpu_backend;  // none when there is none or nothing is known
  bool gpu_observed = false;               // observed in this run, or remembered by the settings

  bool operator==(const HardwareInfo&) const = default;
};

struct ModelStatus {
  bool has_stt_model = false;                 // resolution finds a file for the settings
  std::vector<InstalledModelView> installed;  // in id order
  Recommendation recommended;
  HardwareInfo hardware;
  std::string models_dir;  // the models folder of the data directory, as text

  bool operator==(const ModelStatus&) const = default;
};

// The machine as the recommendation sees it. The graphics backend is the one
// the engine observed in this run (none when it found none), or before any
// observation the one the settings remember.
HardwareInfo hardware_info(const Settings& settings, const MachineProfile& profile,
                           const ObservedGpuBackend& observed);

// The status for the saved settings. Fails only with "recommended model
// missing from the catalog".
std::expected<ModelStatus, std::string> model_status(const Settings& settings, const ModelEnvironment& environment);

// The get_model_status command: the status for the settings saved in the
// environment's data directory. Fails also with the settings' load failure
// ("settings: ...").
std::expected<ModelStatus, std::string> get_model_status(const ModelEnvironment& environment);

}  // namespace sprelo
