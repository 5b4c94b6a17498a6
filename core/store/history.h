#pragma once
// The history of recent dictations: "history.json" in the data directory and
// the HistoryStore the speech engine keeps open. It holds at most the 20 most
// recent delivered texts, oldest first; a disabled store records nothing and
// touches no file, and opening never fails (problems become a load warning).
// The file is the truth: every save reads it afresh, takes out the entries
// whose take-back could not reach it and adds the store's unsaved entries,
// and every reading, writing and deleting of it in this process holds one
// lock, so a deletion made through one store (the settings window's) is never
// undone by another (the engine's): neither the entries the file held nor the
// unsaved ones recorded before the deletion come back. A deletion or a
// take-back that could not reach the file is owed to it, in this process,
// until a later opening, save or finish_owed_history_changes gets through.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/outcomes.h"

namespace sprelo {

struct HistoryEntry {
  std::uint64_t at_unix_secs = 0;  // time of the dictation
  std::string text;                // the text as delivered, untrimmed

  bool operator==(const HistoryEntry&) const = default;
};

inline constexpr std::size_t HISTORY_LIMIT = 20;

struct HistoryStore {
  std::filesystem::path path;           // the data directory joined with "history.json"
  std::deque<HistoryEntry> entries;     // oldest at the front, at most HISTORY_LIMIT
  bool enabled = true;                  // whether recording is on; the owner follows the setting
  std::optional<std::string> load_warning;  // why an existing file was not used
  // How many of the newest entries are not in the file yet: their save failed.
  // The next save puts them after what the file holds, unless the file has
  // been deleted since they were recorded.
  std::size_t unsaved = 0;
  // How many deletions of the file this process had made when the store last
  // looked; a later one takes the unsaved entries with it.
  std::uint64_t deletions_seen = 0;
};

// Opens the history of a data directory. A disabled store is empty and reads
// nothing. A missing file gives an empty store; an unreadable one an empty
// store warning "could not be read ({})"; one that is not a valid history an
// empty store warning "unreadable, starting empty ({})", its bytes kept as
// "history.json.bad". A longer file keeps its last 20 entries. A file that
// is owed take-backs is opened without those entries and written without
// them (see take_back_newest_history_entry); one whose deletion is owed is
// deleted first, and opens empty while it cannot be (see clear_history).
HistoryStore open_history(const std::filesystem::path& data_dir, bool enabled);

// Opens the store's history again, as open_history does with `enabled`,
// keeping the store's unsaved entries (when enabled and no deletion came
// after them): they stay owed to the next save.
void reopen_history(HistoryStore& store, bool enabled);

// Records one delivered text and saves. Does nothing (and succeeds) when the
// store is disabled or the text is only Unicode white space. A failed save
// keeps the entry in memory, unsaved.
std::expected<void, EngineError> record_history(HistoryStore& store, std::string_view text,
                                                std::uint64_t at_unix_secs);

// Saves the store, creating the data directory: the file's entries as they
// are now (none when it is missing, or could not be parsed and is kept as its
// ".bad" copy), then the store's unsaved ones not deleted since, the newest
// 20 kept; the store then holds what was written. A file that cannot be read, or whose ".bad"
// copy cannot be made, is left as it is and the save fails with "write: {}"
// and that error; a file whose deletion is owed and still cannot be removed
// fails it with "wipe: {}". Other errors of kind History: "encode: {}",
// "data dir: {}" or "write: {}".
std::expected<void, EngineError> save_history(HistoryStore& store);

// Takes the newest entry back when its text is byte for byte `text`: from
// memory alone when it never reached the file, else from the file as it is
// now, saved as above. Gives whether it was taken back; the save's errors.
// After a failed save the take-back is owed to the file, in this process,
// whichever store of it comes next and however often it is opened again: the
// next opening, save or finish_owed_history_changes that reads the file and
// can write it takes the entry out while it is the newest there, unless the
// file is deleted first.
std::expected<bool, EngineError> take_back_newest_history_entry(HistoryStore& store, std::string_view text);

// Empties the store and deletes its file and any ".bad" copy of it (a missing
// file is no failure), after which nothing is owed to the file, neither
// entries nor take-backs, by this store or any other store of the file.
// Errors of kind History: "wipe: {}". A file that could not be removed is
// deleted all the same for every store of it: its deletion is owed, and no
// store reads or writes the file before it is gone.
std::expected<void, EngineError> clear_history(HistoryStore& store);

// Whether a deletion or take-back of this process still waits to reach a
// history file.
bool history_changes_owed();

// Tries once more every deletion and take-back of this process that could not
// reach its history file yet; true when something is still owed.
bool finish_owed_history_changes();

// The entries from oldest to newest.
const std::deque<HistoryEntry>& history_entries(const HistoryStore& store);

}  // namespace sprelo
