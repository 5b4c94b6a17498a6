/*
 * Carries out the model manager's commands: each looks the id up in the catalog, reads the saved
 * settings afresh, and then acts on the models folder, the installed manifest, or the settings
 * through the ApplySettings seam. Removal first asks removal_refusal, which protects a pinned file
 * or the last Auto candidate still on disk. Selecting needs the file to pass the non-deep
 * integrity check, while verifying runs the deep one. A download is handed to
 * start_model_download, and the command returns at once.
 */
#include "core/models/commands.h"

#include <algorithm>
#include <filesystem>
#include <format>
#include <set>
#include <system_error>

#include "core/models/download_worker.h"
#include "core/models/resolution.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "core/text/path_text.h"

namespace sprelo {
namespace {

// Turns a missing id into the page's "unknown model id" text; ids must match exactly, case
// included.
std::expected<const CatalogEntry*, std::string> look_up(std::string_view id) {
  if (const CatalogEntry* entry = catalog_entry(id)) return entry;
  return std::unexpected(std::format("unknown model id: {}", id));
}

// Every command starts from the settings on disk; a load failure becomes display text through
// fmt_engine_error.
std::expected<Settings, std::string> saved_settings(const ModelEnvironment& environment) {
  auto loaded = load_settings(environment.data_dir);
  if (!loaded) return std::unexpected(fmt_engine_error(loaded.error()));
  return std::move(loaded->settings);
}

// The names of the folder's entries that are valid text; none when it cannot be read.
std::set<std::string> file_names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  // An error stops the loop, and the names read so far are kept; names that are not valid text are
  // skipped.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (auto name = unicode_path_text(it->path().filename())) names.insert(std::move(*name));
  }
  return names;
}

// Why the entry must stay: the settings pin it, or on Auto it is the last
// of Auto's candidates left in the folder.
std::optional<std::string> removal_refusal(const CatalogEntry& entry, const Settings& settings,
                                           const ModelEnvironment& environment) {
  // A pin protects only its own file: any other file may be deleted, even the last Auto candidate,
  // because Auto is not in use.
  if (settings.model) {
    if (*settings.model != entry.file) return std::nullopt;
    return std::format("{} is the model Sprelo is set to use. Choose a different one first", entry.file);
  }
  const std::set<std::string> present = file_names_in(models_dir(environment.data_dir));
  const auto candidates =
      auto_model_candidates(environment.profile(settings), needs_multilingual_model(settings));
  const auto on_disk = [&](const CatalogEntry* candidate) {
    return present.contains(std::string(candidate->file));
  };
  const auto on_disk_after = [&](const CatalogEntry* candidate) {
    return candidate->file != entry.file && on_disk(candidate);
  };
  // Refuses only when some candidate is on disk now and none would remain without this file.
  // Example: the candidates are small-q5 and base-q5, and only small-q5 is present. Removing
  // small-q5 is refused. Removing base-q5 is allowed, since small-q5 stays. With no candidate
  // present at all, removal is allowed.
  if (std::ranges::any_of(candidates, on_disk) && std::ranges::none_of(candidates, on_disk_after)) {
    return std::format(
        "{} is the only model Sprelo can still use on Auto. Download another one first, or dictation would stop "
        "working with nothing on screen to say why",
        entry.file);
  }
  return std::nullopt;
}

}  // namespace

std::expected<SaveOutcome, std::string> select_model(const ModelEnvironment& environment,
                                                     const ApplySettings& apply_settings, std::string_view id) {
  const auto entry = look_up(id);
  if (!entry) return std::unexpected(entry.error());
  // A pin can therefore never point at a partial or absent download.
  if (model_integrity(models_dir(environment.data_dir), **entry, false) != Integrity::Ok) {
    return std::unexpected(
        std::format("{} is not fully downloaded yet. Download it before selecting it", (*entry)->file));
  }
  auto settings = saved_settings(environment);
  if (!settings) return std::unexpected(settings.error());
  settings->model = std::string((*entry)->file);
  // A failure of apply_settings is passed through unchanged, yet the gate below is signalled in
  // either case.
  auto outcome = apply_settings(*settings);
  // A runtime that found no model at start waits for one; this may be it.
  signal_model_ready();
  return outcome;
}

std::expected<SaveOutcome, std::string> use_auto_model(const ModelEnvironment& environment,
                                                       const ApplySettings& apply_settings) {
  auto settings = saved_settings(environment);
  if (!settings) return std::unexpected(settings.error());
  // With the pin cleared, Auto chooses among its candidates again.
  settings->model.reset();
  return apply_settings(*settings);
}

std::expected<void, std::string> remove_model(const ModelEnvironment& environment, std::string_view id) {
  const auto entry = look_up(id);
  if (!entry) return std::unexpected(entry.error());
  const auto settings = saved_settings(environment);
  if (!settings) return std::unexpected(settings.error());
  if (auto refusal = removal_refusal(**entry, *settings, environment)) return std::unexpected(std::move(*refusal));

  const std::filesystem::path folder = models_dir(environment.data_dir);
  std::error_code error;
  // std::filesystem::remove reports no error for a file that does not exist, so the manifest is
  // still updated then.
  std::filesystem::remove(folder / (*entry)->file, error);
  if (error) return std::unexpected(std::format("could not delete {}: {}", (*entry)->file, error.message()));

  // The manifest line is dropped only after the file is gone, so a failed delete leaves the record
  // as it was; erasing an id that is not listed changes nothing.
  const auto forget = [&](Installed& record) { record.models.erase(std::string((*entry)->id)); };
  if (auto saved = update_installed_manifest(folder, forget); !saved) {
    return std::unexpected(fmt_engine_error(saved.error()));
  }
  return {};
}

std::expected<IntegrityReport, std::string> verify_model(const ModelEnvironment& environment, std::string_view id) {
  const auto entry = look_up(id);
  if (!entry) return std::unexpected(entry.error());
  // The deep check reads the whole file on the caller's thread.
  return IntegrityReport{std::string(id), model_integrity(models_dir(environment.data_dir), **entry, true)};
}

std::expected<void, std::string> download_model(const ModelEnvironment& environment,
                                                std::shared_ptr<EventSink> events,
                                                const DownloadEnvironment& download, std::string_view id,
                                                bool select) {
  const auto entry = look_up(id);
  if (!entry) return std::unexpected(entry.error());
  // Only the id is checked here; download failures arrive later through the events, not through
  // this result.
  start_model_download(std::move(events), environment.data_dir, **entry, select, download);
  return {};
}

}  // namespace sprelo
