#pragma once
// The settings window's commands over stores that other parts own: recent
// dictations, custom words and the diagnostic log. Each opens its file afresh
// and keeps nothing; a change the runtime holds in memory is written first and
// then announced to the runtime with MSG_SETTINGS_CHANGED. None of them logs.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cleanup/dictionary.h"
#include "core/store/history.h"
#include "winshell/system.h"

namespace sprelo {

// The recent dictations, newest first, at most 20; none while history is
// switched off (a settings file that cannot be read counts as switched on).
// Never fails: a history file that cannot be used reads as empty.
std::vector<HistoryEntry> get_history(const std::filesystem::path& data_dir);

// Deletes "history.json" and its ".bad" copy whether history is on or off,
// then asks the runtime to reload. Fails with "history: wipe: {}".
std::expected<void, std::string> wipe_history(const std::filesystem::path& data_dir);

// The custom words as stored; a missing file is created with the seed list.
// Fails with "settings: " and the store's read, parse or write error.
std::expected<Dictionary, std::string> get_dictionary(const std::filesystem::path& data_dir);

// Stores the entries cleaned up as a save stores them (blank canonical forms
// dropped, forms trimmed, heard forms lower-cased) and asks the runtime to
// reload. Fails with "settings: " and the store's write error; then nothing
// is announced.
std::expected<void, std::string> save_dictionary(const std::filesystem::path& data_dir, const Dictionary& dictionary);

// Opens the file manager on the diagnostic log, selected, or on its folder
// when there is no log yet. Fails with "the log path has no folder to open"
// or "could not open explorer.exe: {}".
std::expected<void, std::string> open_log(const std::filesystem::path& data_dir, System& system);

// Deletes the log and its rotated twin; missing files are no failure. Fails
// with the "log.delete_failed" text in the interface language.
std::expected<void, std::string> clear_log(const std::filesystem::path& data_dir);

}  // namespace sprelo
