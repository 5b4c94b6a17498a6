/*
 * Loads, migrates and writes the user's settings file, with writes and create-on-load serialised
 * by one process-wide mutex. Bytes are parsed with last-wins duplicate keys and converted to a
 * Settings; when primary_language is absent, the language pair is derived from the older nested
 * list. A write creates the directory and serialises pretty JSON. It refuses to go ahead when
 * reading the existing file reports a hold, and after success it hands the record to the
 * written-record slot for that data directory. Functions ending in _locked assume the mutex is
 * already held by the caller.
 */
#include "core/store/settings_file.h"

#include <algorithm>
#include <format>
#include <mutex>
#include <system_error>

#include "core/store/file.h"
#include "core/store/settings_json.h"
#include "core/text/path_text.h"
#include "core/text/strict_json.h"

namespace sprelo {
namespace {

// Held by every write of "settings.json" in this process.
std::mutex& settings_writers_lock() {
  // std::mutex is not recursive, so code already holding it must call the _locked forms, never a
  // function that locks again.
  static std::mutex lock;
  return lock;
}

// The newest record written, behind the writers' lock.
WrittenRecordSlot<Settings>& written_settings() {
  static WrittenRecordSlot<Settings> slot;
  return slot;
}

// Wraps a text as an unexpected EngineError of the settings kind, so each failure path returns in
// one line.
std::unexpected<EngineError> settings_error(std::string text) {
  return std::unexpected(EngineError::settings(std::move(text)));
}

// Files written before the language pair existed hold {"languages": {"languages": [...]}}
// instead of primary_language; the pair is derived from that list. The file is not rewritten.
void migrate_legacy_languages(const JsonValue& document, Settings& settings) {
  // A document that names primary_language is taken as already migrated, even if it also carries
  // the old list.
  if (document.find("primary_language") != nullptr) return;
  const JsonValue* outer = document.find("languages");
  const JsonValue* inner = outer != nullptr ? outer->find("languages") : nullptr;
  if (inner == nullptr) return;
  // An old list that fails to convert or is empty leaves the parsed pair as it was.
  auto listed = languages_from_value(*inner);
  if (!listed || listed->empty()) return;

  // had_english is noted before the erase, since English survives only as the secondary beside
  // exactly one other language.
  const bool had_english = std::ranges::contains(*listed, Language::English);
  std::erase(*listed, Language::English);
  const std::vector<Language> others = sort_languages(*listed);
  // With X and Y standing for non-English languages in sort order: [English] gives English alone,
  // [English, X] gives X with English as secondary, and [X, English, Y] gives X then Y with
  // English dropped.
  if (others.empty()) {
    settings.primary_language = Language::English;
    settings.secondary_language = std::nullopt;
  } else if (others.size() == 1) {
    settings.primary_language = others[0];
    settings.secondary_language = had_english ? std::optional(Language::English) : std::nullopt;
  } else {
    // With three or more other languages, only the first two in sort order are kept.
    settings.primary_language = others[0];
    settings.secondary_language = others[1];
  }
}

std::expected<Settings, std::string> settings_from_bytes(std::string_view bytes) {
  // LastWins: a key given twice takes its last value instead of failing the parse.
  auto document = parse_json(bytes, DuplicateKeys::LastWins);
  if (!document) return std::unexpected(std::move(document.error()));
  auto settings = settings_from_value(*document);
  if (!settings) return std::unexpected(std::move(settings.error()));
  // The raw document is needed here because the converted Settings no longer shows whether
  // primary_language was present.
  migrate_legacy_languages(*document, *settings);
  return std::move(*settings);
}

StoreRead<Settings> read_settings_file(const std::filesystem::path& path) {
  // settings_from_bytes is the parser handed to read_store, whose StoreRead result the callers
  // below inspect through found, error, value and hold.
  return read_store<Settings>(path, settings_from_bytes);
}

std::expected<void, EngineError> write_settings_locked(const Settings& settings, const std::filesystem::path& data_dir) {
  std::error_code error;
  // The error_code overload returns failure as text instead of throwing; an existing directory is
  // not an error.
  std::filesystem::create_directories(data_dir, error);
  if (error) return settings_error(std::format("create {}: {}", path_text(data_dir), error.message()));
  // Serialised before touching the disk, so a record that cannot be serialised leaves the file as
  // it was.
  auto json = settings_to_json(settings, JsonLayout::Pretty);
  if (!json) return settings_error(std::format("serialize: {}", json.error()));
  const std::filesystem::path path = settings_path(data_dir);
  // The file on disk is read first: one that cannot be read, or is damaged and
  // cannot be copied aside, is the user's only copy of their settings.
  if (auto hold = read_settings_file(path).hold) return settings_error(std::format("write {}: {}", path_text(path), *hold));
  if (auto written = write_store_file(path, *json); !written) {
    return settings_error(std::format("write {}: {}", path_text(path), written.error()));
  }
  // Reached only after a successful write, so a failed write never updates the slot.
  written_settings().hand_over(data_dir, settings);
  return {};
}

// With the writers' lock held: the new-file record, unless another writer
// created the file first; then what that writer stored.
std::expected<LoadedSettings, EngineError> create_settings_file_locked(const std::filesystem::path& data_dir) {
  // Read again under the lock: between load_or_create finding the file missing and this call
  // taking the lock, another writer may have created it. That record is then returned with created
  // false instead of being overwritten.
  auto on_disk = read_settings(data_dir);
  if (!on_disk) return std::unexpected(std::move(on_disk.error()));
  if (*on_disk) return LoadedSettings{std::move(**on_disk), false};
  const Settings settings = new_file_settings();
  if (auto written = write_settings_locked(settings, data_dir); !written) return std::unexpected(written.error());
  return LoadedSettings{settings, true};
}

// The locking creator that load_settings hands to load_or_create.
std::expected<LoadedSettings, EngineError> create_settings_file(const std::filesystem::path& data_dir) {
  const std::lock_guard lock(settings_writers_lock());
  return create_settings_file_locked(data_dir);
}

using CreateSettingsFile = std::expected<LoadedSettings, EngineError> (*)(const std::filesystem::path& data_dir);

// load_settings, with `create` making the file when it does not exist.
std::expected<LoadedSettings, EngineError> load_or_create(const std::filesystem::path& data_dir,
                                                          CreateSettingsFile create) {
  const std::filesystem::path path = settings_path(data_dir);
  // Only a file that does not exist is created; any other failure to read it
  // leaves the user's file alone and the caller runs on defaults. A file that
  // cannot be parsed is copied aside, since the next save from the settings
  // window replaces it.
  StoreRead<Settings> read = read_settings_file(path);
  switch (read.found) {
    case StoreRead<Settings>::Found::Missing:
      return create(data_dir);
    case StoreRead<Settings>::Found::Unreadable:
      return settings_error(std::format("read {}: {}", path_text(path), read.error));
    case StoreRead<Settings>::Found::Unparsable:
      return settings_error(std::format("parse {}: {}", path_text(path), read.error));
    case StoreRead<Settings>::Found::Parsed:
      break;
  }
  // Reached only for Parsed; created is false because the file already existed.
  return LoadedSettings{std::move(read.value), false};
}

}  // namespace

Settings new_file_settings() {
  // Only first_run_done differs from the defaults.
  Settings settings = default_settings();
  settings.first_run_done = false;
  return settings;
}

std::filesystem::path settings_path(const std::filesystem::path& data_dir) { return data_dir / "settings.json"; }

std::expected<LoadedSettings, EngineError> load_settings(const std::filesystem::path& data_dir) {
  return load_or_create(data_dir, create_settings_file);
}

std::expected<CountedSettings, EngineError> newest_settings(const std::filesystem::path& data_dir,
                                                            std::optional<WriteCount> seen) {
  // newest_settings_then calls `use` exactly once, so newest is set before it is dereferenced.
  std::optional<std::expected<CountedSettings, EngineError>> newest;
  newest_settings_then(data_dir, seen, [&](std::expected<CountedSettings, EngineError> taken) {
    newest = std::move(taken);
  });
  return std::move(*newest);
}

void newest_settings_then(const std::filesystem::path& data_dir, std::optional<WriteCount> seen,
                          const NewestSettingsUse& use) {
  const std::lock_guard lock(settings_writers_lock());
  use(written_settings().newest(data_dir, seen, [&]() -> std::expected<Settings, EngineError> {
    // The _locked creator is used because this thread already holds the writers' lock; the locking
    // one would lock the mutex a second time.
    auto loaded = load_or_create(data_dir, create_settings_file_locked);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return std::move(loaded->settings);
  }));
}

std::expected<std::optional<Settings>, EngineError> read_settings(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = settings_path(data_dir);
  // A missing file gives no bytes and so none here; nothing is written on any path.
  auto bytes = read_store_file(path);
  if (!bytes) return settings_error(std::format("read {}: {}", path_text(path), bytes.error()));
  if (!bytes->has_value()) return std::nullopt;
  auto settings = settings_from_bytes(**bytes);
  if (!settings) return settings_error(std::format("parse {}: {}", path_text(path), settings.error()));
  return std::move(*settings);
}

std::expected<void, EngineError> write_settings(const Settings& settings, const std::filesystem::path& data_dir) {
  const std::lock_guard lock(settings_writers_lock());
  return write_settings_locked(settings, data_dir);
}

std::expected<void, EngineError> update_settings(const std::filesystem::path& data_dir, const SettingsChange& change) {
  const std::lock_guard lock(settings_writers_lock());
  // read_settings' error is passed to `change` instead of returned, so `change` decides what to do
  // about an unreadable or unparsable file. The write below still refuses when reading the
  // existing file reports a hold.
  auto changed = change(read_settings(data_dir));
  if (!changed) return std::unexpected(std::move(changed.error()));
  return write_settings_locked(*changed, data_dir);
}

std::vector<Language> configured_languages(const Settings& settings) {
  // Primary first, then the optional secondary, before sort_languages orders them.
  std::vector<Language> languages = {settings.primary_language};
  if (settings.secondary_language) languages.push_back(*settings.secondary_language);
  return sort_languages(languages);
}

bool has_non_english_language(const Settings& settings) {
  // A pair of English only gives false; any other configured language gives true.
  return std::ranges::any_of(configured_languages(settings),
                             [](Language language) { return language != Language::English; });
}

bool needs_multilingual_model(const Settings& settings) { return has_non_english_language(settings); }

}  // namespace sprelo
