/*
 * Reads and writes the dictionary store. A strict parser turns JSON into entries, and nlohmann
 * ordered_json writes them back. Every file access goes through one process-wide mutex. The public
 * load, write and newest functions take the lock once and then call the `_locked` helpers.
 * load_dictionary_locked can call write_dictionary_locked to store the seed, and std::mutex is not
 * recursive, so the helpers must never lock again. Each successful write is handed to a shared
 * slot, so newest_dictionary can return the newer list without reading the file.
 */
#include "core/cleanup/dictionary.h"

#include <format>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/store/file.h"
#include "core/text/path_text.h"
#include "core/text/strict_json.h"

namespace sprelo {
namespace {

using Json = nlohmann::ordered_json;

// The message is tagged with the position of the offending value, so errors point into the JSON
// text.
std::unexpected<std::string> fault(const JsonValue& at, std::string message) {
  return std::unexpected(at_position(message, at.position()));
}

std::expected<std::vector<std::string>, std::string> read_heard_forms(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::Array) return fault(value, invalid_type(value, "a sequence"));
  std::vector<std::string> heard;
  for (const auto& element : value.elements()) {
    auto form = read_json_string(element);
    // The error points at the element that is not a string, not at the whole array.
    if (!form) return fault(element, std::move(form.error()));
    heard.push_back(std::move(*form));
  }
  return heard;
}

std::expected<Entry, std::string> read_entry(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::Object) return fault(value, invalid_type(value, "struct Entry"));
  const JsonValue* canonical = value.find("canonical");
  // Only "canonical" is required; a missing "heard" leaves the list empty, and any other key is
  // ignored.
  if (canonical == nullptr) return fault(value, "missing field `canonical`");
  auto text = read_json_string(*canonical);
  if (!text) return fault(*canonical, std::move(text.error()));
  Entry entry{std::move(*text), {}};
  if (const JsonValue* heard = value.find("heard")) {
    auto forms = read_heard_forms(*heard);
    // Already tagged with its position by read_heard_forms, so it is passed on as it is.
    if (!forms) return std::unexpected(std::move(forms.error()));
    entry.heard = std::move(*forms);
  }
  return entry;
}

std::expected<Dictionary, std::string> read_entries(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::Array) return fault(value, invalid_type(value, "a sequence"));
  Dictionary dictionary;
  for (const auto& element : value.elements()) {
    auto entry = read_entry(element);
    // The first bad entry fails the whole list; no partial dictionary is returned.
    if (!entry) return std::unexpected(std::move(entry.error()));
    dictionary.entries.push_back(std::move(*entry));
  }
  return dictionary;
}

EngineError settings_error(std::string text) { return EngineError::settings(std::move(text)); }

// Held by every write of "dictionary.json" in this process, and by every load,
// which may write the seed.
std::mutex& dictionary_writers_lock() {
  // Function-local static: it is built once, safely across threads, and shared by every caller in
  // the process.
  static std::mutex lock;
  return lock;
}

// The newest list written, behind the writers' lock.
WrittenRecordSlot<Dictionary>& written_dictionary() {
  static WrittenRecordSlot<Dictionary> slot;
  return slot;
}

std::expected<void, EngineError> write_dictionary_locked(const std::filesystem::path& data_dir,
                                                         const Dictionary& dictionary) {
  std::error_code error;
  // An existing directory is not an error here, so repeat writes go on.
  std::filesystem::create_directories(data_dir, error);
  if (error) return std::unexpected(settings_error(std::format("create {}: {}", path_text(data_dir), error.message())));
  // Encoding happens before the file is read or written, so a serialization failure never touches
  // the disk.
  auto json = encode_dictionary(dictionary);
  if (!json) return std::unexpected(settings_error(std::format("serialize: {}", json.error())));
  const auto path = data_dir / DICTIONARY_FILE_NAME;
  // The file on disk is read first: one that cannot be read, or is damaged and
  // cannot be copied aside, is the user's only copy of their list.
  if (auto hold = read_store<Dictionary>(path, parse_dictionary).hold) {
    return std::unexpected(settings_error(std::format("write {}: {}", path_text(path), *hold)));
  }
  auto written = write_store_file(path, *json);
  if (!written) return std::unexpected(settings_error(std::format("write {}: {}", path_text(path), written.error())));
  // Handed over only after the file write succeeds, so a failed write never shows up as the newest
  // list.
  written_dictionary().hand_over(data_dir, dictionary);
  return {};
}

std::expected<LoadedDictionary, EngineError> load_dictionary_locked(const std::filesystem::path& data_dir) {
  const auto path = data_dir / DICTIONARY_FILE_NAME;
  StoreRead<Dictionary> read = read_store<Dictionary>(path, parse_dictionary);
  switch (read.found) {
    case StoreRead<Dictionary>::Found::Missing: {
      // Only a missing file is replaced by the seed: any other failure may be
      // passing, and writing then would erase the user's list.
      LoadedDictionary loaded{seed_dictionary(), true};
      // The locked variant is needed because the lock is already held; write_dictionary would
      // deadlock here.
      auto written = write_dictionary_locked(data_dir, loaded.dictionary);
      // If the seed cannot be written, the load fails too, instead of handing back a list that was
      // never stored.
      if (!written) return std::unexpected(std::move(written.error()));
      return loaded;
    }
    case StoreRead<Dictionary>::Found::Unreadable:
      return std::unexpected(settings_error(std::format("read {}: {}", path_text(path), read.error)));
    case StoreRead<Dictionary>::Found::Unparsable:
      return std::unexpected(settings_error(std::format("parse {}: {}", path_text(path), read.error)));
    case StoreRead<Dictionary>::Found::Parsed:
      break;
  }
  // Reached only from the Parsed case; every other case returns inside the switch.
  return LoadedDictionary{std::move(read.value), false};
}

}  // namespace

std::expected<Dictionary, std::string> read_dictionary_value(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Object: {
      const JsonValue* entries = value.find("entries");
      // An object without "entries" is a valid, empty list.
      if (entries == nullptr) return Dictionary{};
      return read_entries(*entries);
    }
    case JsonValue::Kind::Array:
      // The array form is a one-element tuple whose element is itself the entries array, for
      // example [[{"canonical":"Sprelo"}]].
      if (value.elements().size() != 1) {
        return fault(value, std::format("invalid length {}, expected struct Dictionary with 1 element",
                                        value.elements().size()));
      }
      return read_entries(value.elements().front());
    default:
      return fault(value, invalid_type(value, "struct Dictionary"));
  }
}

std::expected<Dictionary, std::string> parse_dictionary(std::string_view json) {
  // Duplicate keys are refused during parsing, before any entry is read.
  auto value = parse_json(json, DuplicateKeys::Refuse);
  if (!value) return std::unexpected(std::move(value.error()));
  return read_dictionary_value(*value);
}

std::expected<std::string, std::string> encode_dictionary(const Dictionary& dictionary) {
  Json entries = Json::array();
  for (const auto& entry : dictionary.entries) {
    // ordered_json keeps "canonical" before "heard" in the output, whatever the key order.
    entries.push_back(Json{{"canonical", entry.canonical}, {"heard", entry.heard}});
  }
  try {
    // dump throws on strings that are not valid UTF-8; that is turned into the error text instead.
    return Json{{"entries", std::move(entries)}}.dump(2);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::expected<LoadedDictionary, EngineError> load_dictionary(const std::filesystem::path& data_dir) {
  const std::lock_guard lock(dictionary_writers_lock());
  return load_dictionary_locked(data_dir);
}

std::expected<void, EngineError> write_dictionary(const std::filesystem::path& data_dir, const Dictionary& dictionary) {
  const std::lock_guard lock(dictionary_writers_lock());
  return write_dictionary_locked(data_dir, dictionary);
}

std::expected<CountedDictionary, EngineError> newest_dictionary(const std::filesystem::path& data_dir,
                                                                WriteCount seen) {
  const std::lock_guard lock(dictionary_writers_lock());
  // The lambda calls the locked load because this function already holds the lock; if that load
  // writes the seed, the seed goes through hand_over as well.
  return written_dictionary().newest(data_dir, seen, [&]() -> std::expected<Dictionary, EngineError> {
    auto loaded = load_dictionary_locked(data_dir);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return std::move(loaded->dictionary);
  });
}

WriteCount dictionary_writes() {
  const std::lock_guard lock(dictionary_writers_lock());
  // Read under the same lock as the writes, so the count never falls between a file write and its
  // hand_over.
  return written_dictionary().writes();
}

}  // namespace sprelo
