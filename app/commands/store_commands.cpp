/*
 * Implements the settings window's history, custom-word and log commands over files in the data
 * folder. Each call opens its store afresh. The two calls that change what the runtime holds in
 * memory, wiping history and saving words, post MSG_SETTINGS_CHANGED only after the write
 * succeeds. Store errors become text through fmt_engine_error or, for the log, a translated
 * message.
 */
#include "app/commands/store_commands.h"

#include <system_error>

#include "core/base/outcomes.h"
#include "core/i18n/strings.h"
#include "core/store/diagnostic_log.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"

namespace sprelo {
namespace {

// A settings file that cannot be read leaves history on: the user's last
// known wish is the default one.
bool history_switch(const std::filesystem::path& data_dir) {
  const auto loaded = load_settings(data_dir);
  return !loaded || loaded->settings.history_enabled;
}

}  // namespace

std::vector<HistoryEntry> get_history(const std::filesystem::path& data_dir) {
  // The history switch is read on every call, so turning history off hides the entries at once.
  const HistoryStore store = open_history(data_dir, history_switch(data_dir));
  const auto& entries = history_entries(store);
  // The stored order is reversed, so the page receives the store's last entry first.
  return {entries.rbegin(), entries.rend()};
}

std::expected<void, std::string> wipe_history(const std::filesystem::path& data_dir) {
  HistoryStore store = open_history(data_dir, history_switch(data_dir));
  // On failure nothing is posted and the runtime keeps its copy.
  if (auto cleared = clear_history(store); !cleared) return std::unexpected(fmt_engine_error(cleared.error()));
  post_to_runtime(MSG_SETTINGS_CHANGED);
  return {};
}

std::expected<Dictionary, std::string> get_dictionary(const std::filesystem::path& data_dir) {
  auto loaded = load_dictionary(data_dir);
  if (!loaded) return std::unexpected(fmt_engine_error(loaded.error()));
  return std::move(loaded->dictionary);
}

std::expected<void, std::string> save_dictionary(const std::filesystem::path& data_dir, const Dictionary& dictionary) {
  // Entries are normalised before writing, so both the file and the reloading runtime see the
  // cleaned forms rather than the page's raw input.
  const Dictionary cleaned{normalize_dictionary_entries(dictionary.entries)};
  if (auto written = write_dictionary(data_dir, cleaned); !written) {
    return std::unexpected(fmt_engine_error(written.error()));
  }
  post_to_runtime(MSG_SETTINGS_CHANGED);
  return {};
}

std::expected<void, std::string> open_log(const std::filesystem::path& data_dir, System& system) {
  const DiagnosticLog log = log_file_path(data_dir);
  std::error_code error;
  // The error_code overload makes an unreadable path count as missing instead of throwing.
  const bool exists = std::filesystem::exists(log.path, error);
  // With no log file and no parent folder, there is nothing to show.
  if (!exists && !log.path.has_parent_path()) return std::unexpected("the log path has no folder to open");
  const auto opened = exists ? system.open_shell(log.path, ShellView::SelectFile)
                             : system.open_shell(log.path.parent_path(), ShellView::Folder);
  if (!opened) return std::unexpected("could not open explorer.exe: " + opened.error());
  return {};
}

std::expected<void, std::string> clear_log(const std::filesystem::path& data_dir) {
  // Any deletion failure is reported through the translated "log.delete_failed" text, with the
  // store's error filled into {error}.
  if (auto deleted = delete_log_files(log_file_path(data_dir)); !deleted) {
    return std::unexpected(translate_with("log.delete_failed", "could not delete the diagnostic log: {error}",
                                          {{"error", deleted.error()}}));
  }
  return {};
}

}  // namespace sprelo
