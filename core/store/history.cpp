#include "core/store/history.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <format>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/store/file.h"
#include "core/text/strict_json.h"
#include "core/text/unicode.h"

namespace sprelo {
namespace {

constexpr std::string_view ENTRY_TYPE = "struct HistoryEntry";

std::unexpected<std::string> fault_at(const JsonValue& value, std::string_view message) {
  return std::unexpected(at_position(message, value.position()));
}

std::expected<HistoryEntry, std::string> entry_from(const JsonValue& value) {
  const JsonValue* secs = nullptr;
  const JsonValue* text = nullptr;
  if (value.kind() == JsonValue::Kind::Object) {
    secs = value.find("at_unix_secs");
    text = value.find("text");
    if (secs == nullptr) return fault_at(value, "missing field `at_unix_secs`");
    if (text == nullptr) return fault_at(value, "missing field `text`");
  } else if (value.kind() == JsonValue::Kind::Array) {
    const auto& elements = value.elements();
    if (elements.size() != 2) {
      return fault_at(value, std::format("invalid length {}, expected {} with 2 elements", elements.size(), ENTRY_TYPE));
    }
    secs = &elements[0];
    text = &elements[1];
  } else {
    return fault_at(value, invalid_type(value, ENTRY_TYPE));
  }
  auto at = read_json_integer<std::uint64_t>(*secs);
  if (!at) return fault_at(*secs, at.error());
  auto words = read_json_string(*text);
  if (!words) return fault_at(*text, words.error());
  return HistoryEntry{*at, std::move(*words)};
}

std::expected<std::deque<HistoryEntry>, std::string> parse_history(std::string_view bytes) {
  auto document = parse_json(bytes, DuplicateKeys::Refuse);
  if (!document) return std::unexpected(std::move(document.error()));
  if (document->kind() != JsonValue::Kind::Array) return fault_at(*document, invalid_type(*document, "a sequence"));
  std::deque<HistoryEntry> entries;
  for (const JsonValue& element : document->elements()) {
    auto entry = entry_from(element);
    if (!entry) return std::unexpected(std::move(entry.error()));
    entries.push_back(std::move(*entry));
  }
  return entries;
}

// Text that is not valid UTF-8 is stored with U+FFFD in place of the faulty
// bytes, so one odd transcript can never block every later save.
std::expected<std::string, std::string> encode_history(const std::deque<HistoryEntry>& entries) {
  try {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const HistoryEntry& entry : entries) {
      array.push_back({{"at_unix_secs", entry.at_unix_secs}, {"text", entry.text}});
    }
    return array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } catch (const std::exception& error) {
    return std::unexpected(error.what());
  }
}

void keep_newest(std::deque<HistoryEntry>& entries) {
  while (entries.size() > HISTORY_LIMIT) entries.pop_front();
}

bool is_blank(std::string_view text) { return std::ranges::all_of(Utf8Scalars(text), is_white_space); }

std::expected<void, EngineError> history_error(std::string_view what, const std::string& detail) {
  return std::unexpected(EngineError::history(std::format("{}: {}", what, detail)));
}

using HistoryRead = StoreRead<std::deque<HistoryEntry>>;

HistoryRead read_history(const std::filesystem::path& path) {
  return read_store<std::deque<HistoryEntry>>(path, parse_history);
}

// What this process knows of one history file beyond its contents.
struct HistoryFileState {
  std::uint64_t deletions = 0;  // how many times it has been deleted
  // The newest deletion could not remove the file (or its ".bad" copy): the
  // entries are gone for every store, and the file still has to go before
  // anything reads or writes it.
  bool deletion_owed = false;
  // The texts of saved entries taken back while the file could not be read or
  // replaced, oldest first: each still comes out of the file when it is the
  // newest entry there.
  std::vector<std::string> owed_take_backs;

  bool owes() const { return deletion_owed || !owed_take_backs.empty(); }
};

// The history files of this process: one lock, held by every reading (which
// may keep a ".bad" copy), writing and deleting of a history file, and each
// file's state, read and changed under that lock.
struct HistoryFiles {
  std::mutex lock;
  std::map<std::filesystem::path, HistoryFileState> files;
};

HistoryFiles& history_files() {
  static HistoryFiles files;
  return files;
}

// The key of a history file in the files' states: the same file however
// its data directory was spelled, whether or not the directory exists yet. A
// relative path is made absolute first: resolved alone, one whose first
// folder is missing would stay relative.
std::filesystem::path file_key(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path.lexically_normal();
  std::filesystem::path key = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : key;
}

// With the lock held: the state of the store's file.
HistoryFileState& file_state(const HistoryStore& store) { return history_files().files[file_key(store.path)]; }

// With the lock held: how many times the store's file has been deleted.
std::uint64_t deletions_of(const HistoryStore& store) { return file_state(store).deletions; }

// How many of the store's newest entries are owed to its file.
std::ptrdiff_t owed_count(const HistoryStore& store) {
  return static_cast<std::ptrdiff_t>(std::min(store.unsaved, store.entries.size()));
}

// With the lock held: forgets the store's unsaved entries when the file has
// been deleted since they were recorded; the deletion came after them.
void drop_entries_deleted_since(HistoryStore& store) {
  const std::uint64_t deletions = deletions_of(store);
  if (deletions == store.deletions_seen) return;
  store.entries.erase(store.entries.end() - owed_count(store), store.entries.end());
  store.unsaved = 0;
  store.deletions_seen = deletions;
}

// Takes the owed take-backs out of the file's entries, newest first, each
// while it is the newest entry; gives whether any came out.
bool take_out_owed(std::deque<HistoryEntry>& entries, const std::vector<std::string>& owed) {
  bool taken = false;
  for (auto text = owed.rbegin(); text != owed.rend(); ++text) {
    if (entries.empty() || entries.back().text != *text) continue;
    entries.pop_back();
    taken = true;
  }
  return taken;
}

// Writes `entries` as the whole file, creating the data directory.
std::expected<void, EngineError> write_history(const std::filesystem::path& path,
                                               const std::deque<HistoryEntry>& entries) {
  auto bytes = encode_history(entries);
  if (!bytes) return history_error("encode", bytes.error());
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return history_error("data dir", error.message());
  if (auto written = write_store_file(path, *bytes); !written) return history_error("write", written.error());
  return {};
}

// With the lock held, `read` just taken from the file at `path`: takes the
// take-backs owed to the file out of the entries read and writes the file
// without them, unless it may not be written over. A failed write leaves them
// owed; a file with nothing to take out owes nothing more.
void take_back_owed_entries(const std::filesystem::path& path, HistoryRead& read, HistoryFileState& file) {
  if (read.hold || file.owed_take_backs.empty()) return;
  if (take_out_owed(read.value, file.owed_take_backs) && !write_history(path, read.value)) return;
  file.owed_take_backs.clear();
}

// Deletes a file; one that is not there is no failure.
std::expected<void, EngineError> remove_for_wipe(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error && error != std::errc::no_such_file_or_directory) return history_error("wipe", error.message());
  return {};
}

// With the lock held: removes the file at `path` and its ".bad" copy, which
// holds dictated texts too, when a deletion of it is owed. Once both are gone
// nothing is owed to the file: the take-backs owed were of entries the
// deletion took.
std::expected<void, EngineError> finish_owed_deletion(const std::filesystem::path& path, HistoryFileState& file) {
  if (!file.deletion_owed) return {};
  if (auto removed = remove_for_wipe(path); !removed) return removed;
  if (auto removed = remove_for_wipe(bad_copy_path(path)); !removed) return removed;
  file.deletion_owed = false;
  file.owed_take_backs.clear();
  return {};
}

// With the lock held: the store of the file as it is now (see open_history).
HistoryStore open_locked(const std::filesystem::path& path, bool enabled) {
  HistoryStore store;
  store.path = path;
  store.enabled = enabled;
  if (!enabled) return store;
  store.deletions_seen = deletions_of(store);
  HistoryFileState& file = file_state(store);
  // What a deletion still owed would remove is deleted already.
  if (!finish_owed_deletion(store.path, file)) return store;
  HistoryRead read = read_history(store.path);
  take_back_owed_entries(store.path, read, file);
  switch (read.found) {
    case HistoryRead::Found::Missing:
      break;
    case HistoryRead::Found::Unreadable:
      store.load_warning = std::format("could not be read ({})", read.error);
      break;
    case HistoryRead::Found::Unparsable:
      store.load_warning = std::format("unreadable, starting empty ({})", read.error);
      break;
    case HistoryRead::Found::Parsed:
      store.entries = std::move(read.value);
      break;
  }
  keep_newest(store.entries);
  return store;
}

// With the lock held: the file's entries as they are now, without the
// take-backs owed to it, then the store's unsaved ones, changed by `edit` and
// written back whole; the store then holds what was written, and the file is
// owed nothing more. When nothing changes (`edit` gives false, nothing is
// unsaved or taken back) nothing is written.
std::expected<void, EngineError> rewrite_locked(HistoryStore& store,
                                                const std::function<bool(std::deque<HistoryEntry>&)>& edit) {
  drop_entries_deleted_since(store);
  HistoryFileState& file = file_state(store);
  // The entries a deletion took must not be read back: until the file is
  // gone, the store's unsaved entries wait for a later save.
  if (auto removed = finish_owed_deletion(store.path, file); !removed) return removed;
  HistoryRead read = read_history(store.path);
  // A file that cannot be taken in now (a passing sharing violation, a scan)
  // holds up to 20 dictations: it waits for a later save.
  if (read.hold) return history_error("write", *read.hold);
  std::deque<HistoryEntry> entries;
  if (read.found == HistoryRead::Found::Parsed) entries = std::move(read.value);
  std::vector<std::string>& owed = file.owed_take_backs;
  const bool owed_taken = take_out_owed(entries, owed);
  const std::ptrdiff_t unsaved = owed_count(store);
  entries.insert(entries.end(), store.entries.end() - unsaved, store.entries.end());
  if (!edit(entries) && unsaved == 0 && !owed_taken) {
    store.entries = std::move(entries);
    owed.clear();
    return {};
  }
  keep_newest(entries);
  if (auto written = write_history(store.path, entries); !written) return written;
  store.entries = std::move(entries);
  store.unsaved = 0;
  owed.clear();
  return {};
}

}  // namespace

HistoryStore open_history(const std::filesystem::path& data_dir, bool enabled) {
  const std::lock_guard lock(history_files().lock);
  return open_locked(data_dir / "history.json", enabled);
}

void reopen_history(HistoryStore& store, bool enabled) {
  const std::lock_guard lock(history_files().lock);
  drop_entries_deleted_since(store);
  HistoryStore reopened = open_locked(store.path, enabled);
  if (enabled && store.unsaved > 0) {
    const std::ptrdiff_t owed = owed_count(store);
    reopened.entries.insert(reopened.entries.end(), store.entries.end() - owed, store.entries.end());
    keep_newest(reopened.entries);
    reopened.unsaved = std::min(static_cast<std::size_t>(owed), reopened.entries.size());
  }
  store = std::move(reopened);
}

std::expected<void, EngineError> record_history(HistoryStore& store, std::string_view text,
                                                std::uint64_t at_unix_secs) {
  if (!store.enabled || is_blank(text)) return {};
  {
    const std::lock_guard lock(history_files().lock);
    drop_entries_deleted_since(store);
  }
  store.entries.push_back({at_unix_secs, std::string(text)});
  store.unsaved = std::min(store.unsaved + 1, HISTORY_LIMIT);
  keep_newest(store.entries);
  return save_history(store);
}

std::expected<void, EngineError> save_history(HistoryStore& store) {
  const std::lock_guard lock(history_files().lock);
  return rewrite_locked(store, [](std::deque<HistoryEntry>&) { return true; });
}

std::expected<bool, EngineError> take_back_newest_history_entry(HistoryStore& store, std::string_view text) {
  if (store.unsaved > 0 && !store.entries.empty() && store.entries.back().text == text) {
    store.entries.pop_back();
    --store.unsaved;
    return true;
  }
  bool taken = false;
  const std::lock_guard lock(history_files().lock);
  auto saved = rewrite_locked(store, [&](std::deque<HistoryEntry>& entries) {
    taken = !entries.empty() && entries.back().text == text;
    if (taken) entries.pop_back();
    return taken;
  });
  if (!saved) {
    // The file still holds the entry: whichever store next reads the file
    // and can write it takes it out.
    file_state(store).owed_take_backs.emplace_back(text);
    return std::unexpected(std::move(saved.error()));
  }
  return taken;
}

std::expected<void, EngineError> clear_history(HistoryStore& store) {
  store.entries.clear();
  store.unsaved = 0;
  const std::lock_guard lock(history_files().lock);
  // Entries that other stores of this file still owe to it were recorded
  // before this deletion: they go with it, and so do the take-backs owed to
  // the entries it deleted, whether or not the file can be removed now.
  HistoryFileState& file = file_state(store);
  store.deletions_seen = ++file.deletions;
  file.owed_take_backs.clear();
  file.deletion_owed = true;
  return finish_owed_deletion(store.path, file);
}

bool history_changes_owed() {
  const std::lock_guard lock(history_files().lock);
  return std::ranges::any_of(history_files().files, [](const auto& file) { return file.second.owes(); });
}

bool finish_owed_history_changes() {
  const std::lock_guard lock(history_files().lock);
  bool still_owed = false;
  for (auto& [path, file] : history_files().files) {
    if (finish_owed_deletion(path, file) && !file.owed_take_backs.empty()) {
      HistoryRead read = read_history(path);
      take_back_owed_entries(path, read, file);
    }
    still_owed = still_owed || file.owes();
  }
  return still_owed;
}

const std::deque<HistoryEntry>& history_entries(const HistoryStore& store) { return store.entries; }

}  // namespace sprelo
