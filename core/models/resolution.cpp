#include "core/models/resolution.h"

#include <algorithm>
#include <system_error>

#include "core/models/installed.h"
#include "core/models/ladder.h"
#include "core/os/os.h"
#include "core/store/settings_file.h"
#include "core/text/path_text.h"

namespace sprelo {
namespace {

bool file_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// A pinned model counts when something other than a folder is there: an
// empty pin would otherwise name the models folder itself.
bool pinned_model_exists(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

void append_new(std::vector<const CatalogEntry*>& list, const std::vector<const CatalogEntry*>& more) {
  for (const CatalogEntry* entry : more) {
    if (std::ranges::find(list, entry->id, &CatalogEntry::id) == list.end()) list.push_back(entry);
  }
}

// The largest of the entries with this language kind; equal sizes go to the later one.
const CatalogEntry* largest(const std::vector<const CatalogEntry*>& entries, LanguageKind kind) {
  const CatalogEntry* best = nullptr;
  for (const CatalogEntry* entry : entries) {
    if (entry->language_kind == kind && (best == nullptr || entry->bytes >= best->bytes)) best = entry;
  }
  return best;
}

}  // namespace

std::filesystem::path models_dir(const std::filesystem::path& data_dir) { return data_dir / "models"; }

std::vector<const CatalogEntry*> auto_model_candidates(const MachineProfile& profile, bool multilingual) {
  MachineProfile fast = profile;
  fast.cpu_class = CpuClass::Fast;
  std::vector<const CatalogEntry*> candidates;
  append_new(candidates, stt_ladder(profile, multilingual));
  append_new(candidates, stt_ladder(fast, multilingual));
  append_new(candidates, stt_ladder(fast, true));
  return candidates;
}

std::optional<std::filesystem::path> find_installed_model(const Settings& settings,
                                                          const std::filesystem::path& data_dir,
                                                          const MachineProfile& profile, bool multilingual) {
  const std::filesystem::path folder = models_dir(data_dir);
  if (settings.model) {
    const std::filesystem::path pinned = path_from_text(*settings.model);
    const std::filesystem::path candidate = pinned.is_absolute() ? pinned : folder / pinned;
    if (pinned_model_exists(candidate)) return candidate;
  }
  for (const CatalogEntry* entry : auto_model_candidates(profile, multilingual)) {
    const std::filesystem::path file = folder / entry->file;
    if (file_exists(file)) return file;
  }
  return std::nullopt;
}

const CatalogEntry* best_installed_model(const std::filesystem::path& folder, bool multilingual) {
  const std::vector<const CatalogEntry*> present = installed_catalog_entries(folder);
  if (multilingual) return largest(present, LanguageKind::Multilingual);
  if (const CatalogEntry* english = largest(present, LanguageKind::EnglishOnly)) return english;
  return largest(present, LanguageKind::Multilingual);
}

std::optional<std::filesystem::path> shipped_models_dir_beside(const std::optional<std::filesystem::path>& executable) {
  if (!executable) return std::nullopt;
  const std::filesystem::path folder = executable->parent_path() / "models";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> shipped_models_dir() { return shipped_models_dir_beside(executable_path()); }

std::optional<std::filesystem::path> resolve_model_with(const Settings& settings,
                                                        const std::filesystem::path& data_dir,
                                                        const MachineProfile& profile,
                                                        const std::optional<std::filesystem::path>& shipped_dir) {
  if (auto found = find_installed_model(settings, data_dir, profile, needs_multilingual_model(settings))) {
    return found;
  }
  if (!shipped_dir) return std::nullopt;
  const CatalogEntry* shipped = best_installed_model(*shipped_dir, needs_multilingual_model(settings));
  if (shipped == nullptr) return std::nullopt;
  return *shipped_dir / shipped->file;
}

std::optional<std::filesystem::path> resolve_model_to_load(const Settings& settings,
                                                           const std::filesystem::path& data_dir) {
  return resolve_model_with(settings, data_dir, machine_profile(settings), shipped_models_dir());
}

std::optional<std::filesystem::path> first_multilingual_model_file(const std::filesystem::path& folder,
                                                                   std::span<const CatalogEntry* const> entries,
                                                                   std::size_t& position) {
  while (position < entries.size()) {
    const std::filesystem::path file = folder / entries[position]->file;
    ++position;
    if (file_exists(file) && is_catalog_model_file(file)) return file;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> collect_model_paths(const std::filesystem::path& folder,
                                                       std::span<const CatalogEntry* const> entries) {
  std::vector<std::filesystem::path> paths;
  std::size_t position = 0;
  while (auto path = first_multilingual_model_file(folder, entries, position)) paths.push_back(std::move(*path));
  return paths;
}

}  // namespace sprelo
