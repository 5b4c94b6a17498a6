#pragma once
// "settings.json" in the data directory: loading the user's Settings (creating
// the file on first use and migrating the older form of the language choice),
// writing them back whole and atomically, and the questions asked of a loaded
// record about its languages. A file that exists is never replaced by a load:
// one that cannot be read is left alone, one that cannot be parsed is also
// kept as "settings.json.bad". Every write in this process, whole or a
// change of what is on disk, holds one lock, so that no writer falls between
// another's read and write, and hands the record it wrote over to the
// newest-record slot that the runtime applies a saved change from.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/outcomes.h"
#include "core/store/settings.h"
#include "core/store/written_record.h"
#include "core/text/languages.h"

namespace sprelo {

// The record written into a new "settings.json": the defaults, with the
// first-run guide still to show.
Settings new_file_settings();

// The data directory joined with "settings.json".
std::filesystem::path settings_path(const std::filesystem::path& data_dir);

struct LoadedSettings {
  Settings settings;
  bool created = false;  // this call wrote the new-file record

  bool operator==(const LoadedSettings&) const = default;
};

// Reads "settings.json". When it does not exist, writes the new-file record
// and gives it with `created` true. Errors, of kind Settings: "read {}: {}"
// when the file exists but cannot be read, "parse {}: {}" when it is not a
// valid record, or the write's error for a new file.
std::expected<LoadedSettings, EngineError> load_settings(const std::filesystem::path& data_dir);

// The settings with the writes of "settings.json" in this process that
// they reflect.
using CountedSettings = CountedRecord<Settings>;

// The settings a reader runs under next. One that holds the record of `seen`
// writes gets the record written since, exactly as it was written, without a
// read of the file; when none was written since, as for a reader with no
// record yet, the file is loaded as load_settings does (its errors). Under
// the writers' lock, so the count is that of the record given.
std::expected<CountedSettings, EngineError> newest_settings(const std::filesystem::path& data_dir,
                                                            std::optional<WriteCount> seen);

// What a reader does with the settings it took, such as making them known to
// the writers.
using NewestSettingsUse = std::function<void(std::expected<CountedSettings, EngineError> newest)>;

// Takes the settings as newest_settings does and hands the outcome to `use`,
// all under the writers' lock: no write in this process lands between the
// two. `use` must not write the settings.
void newest_settings_then(const std::filesystem::path& data_dir, std::optional<WriteCount> seen,
                          const NewestSettingsUse& use);

// Reads "settings.json" without writing anything: none when it does not
// exist, the load's "read {}: {}" or "parse {}: {}" errors otherwise (no
// ".bad" copy is kept).
std::expected<std::optional<Settings>, EngineError> read_settings(const std::filesystem::path& data_dir);

// Writes the whole record, creating the data directory, under the writers'
// lock, and hands it over as the newest record written. Errors, of kind
// Settings: "create {}: {}", "serialize: {}" or "write {}: {}"; on failure
// the old file is unchanged. A file there that cannot be read, or is not a
// valid record and cannot be kept as its ".bad" copy, is left as it is:
// "write {}: {}" with the error of that read or copy.
std::expected<void, EngineError> write_settings(const Settings& settings, const std::filesystem::path& data_dir);

// What a writer makes of "settings.json" as it is now (none when it does not
// exist, or read_settings' error): the record to write, or an error to
// write nothing.
using SettingsChange = std::function<std::expected<Settings, EngineError>(
    const std::expected<std::optional<Settings>, EngineError>& on_disk)>;

// Reads "settings.json", hands it to `change` and writes what that gives as
// write_settings does, all under the writers' lock, so that no other write in
// this process lands between the read and the write and is lost. `change` must not write the
// settings itself. Errors: the change's own, or write_settings'.
std::expected<void, EngineError> update_settings(const std::filesystem::path& data_dir, const SettingsChange& change);

// The primary language and, when set, the secondary one, sorted in Language
// order without repeats: one or two entries.
std::vector<Language> configured_languages(const Settings& settings);

// True when a configured language is not English.
bool has_non_english_language(const Settings& settings);

// True when a multilingual speech model is needed: exactly when a configured
// language is not English.
bool needs_multilingual_model(const Settings& settings);

}  // namespace sprelo
