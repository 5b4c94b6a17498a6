#pragma once
// Which speech model file the engine loads: the pinned model of the settings
// when it exists, else on Auto the first model file present in the models
// folder of the data directory in the order of the recommendation ladder,
// else the best model shipped in the folder "models" beside the executable.
// Only the file system is looked at; nothing is downloaded or logged.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/models/catalog.h"
#include "core/models/machine_profile.h"
#include "core/store/settings.h"

namespace sprelo {

// The data directory joined with "models", where downloaded models live.
std::filesystem::path models_dir(const std::filesystem::path& data_dir);

// The entries Auto tries, in order, each once: the ladder of this machine,
// then the ladder a fast processor would get, then the fast multilingual
// ladder (so multilingual models serve English when nothing else is there).
std::vector<const CatalogEntry*> auto_model_candidates(const MachineProfile& profile, bool multilingual);

// The pinned model when something exists at it (an absolute path as it is,
// any other text as a file name in the models folder), else the file of the
// first Auto candidate that exists in the models folder; none otherwise.
std::optional<std::filesystem::path> find_installed_model(const Settings& settings,
                                                          const std::filesystem::path& data_dir,
                                                          const MachineProfile& profile, bool multilingual);

// From a folder of shipped models, whose files must have the exact catalog
// size: the largest multilingual model when one is needed; otherwise the
// largest English-only one, or failing that the largest multilingual one.
// Equal sizes go to the later catalog entry. Nullptr when none fits.
const CatalogEntry* best_installed_model(const std::filesystem::path& folder, bool multilingual);

// The folder "models" in the executable's folder when it exists and is a
// folder; none otherwise, also when there is no executable path.
std::optional<std::filesystem::path> shipped_models_dir_beside(const std::optional<std::filesystem::path>& executable);

// shipped_models_dir_beside for the running executable.
std::optional<std::filesystem::path> shipped_models_dir();

// Resolution with the machine and the shipped folder given: find_installed_model,
// then best_installed_model of the shipped folder.
std::optional<std::filesystem::path> resolve_model_with(const Settings& settings,
                                                        const std::filesystem::path& data_dir,
                                                        const MachineProfile& profile,
                                                        const std::optional<std::filesystem::path>& shipped_dir);

// The model file to load for these settings on this machine, or none.
std::optional<std::filesystem::path> resolve_model_to_load(const Settings& settings,
                                                           const std::filesystem::path& data_dir);

// Walks `entries` from `position` and gives the path in the folder of the
// first entry whose file exists there and is one of the eight multilingual
// speech model files (is_catalog_model_file), leaving `position` just after
// that entry; none, with `position` at the end, when no entry is left.
std::optional<std::filesystem::path> first_multilingual_model_file(const std::filesystem::path& folder,
                                                                   std::span<const CatalogEntry* const> entries,
                                                                   std::size_t& position);

// Every path that first_multilingual_model_file finds in the folder walking
// the whole list, in list order.
std::vector<std::filesystem::path> collect_model_paths(const std::filesystem::path& folder,
                                                       std::span<const CatalogEntry* const> entries);

}  // namespace sprelo
