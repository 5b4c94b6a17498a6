/*
 * Keeps the models folder's record and checks its model files. Reading goes through read_store
 * with parse_manifest, which accepts only an object with an object "models" in which every member
 * is a valid line. Any other input gives an empty error text for read_store to handle.
 * update_installed_manifest runs read, change and save under one process-wide mutex, so updates in
 * this process never interleave. model_integrity compares sizes first and hashes the file only
 * when `deep` is set.
 */
#include "core/models/installed.h"

#include <nlohmann/json.hpp>

#include <array>
#include <format>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/models/sha256.h"
#include "core/store/file.h"
#include "core/text/strict_json.h"

namespace sprelo {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view MANIFEST_FILE = "installed.json";
// The order of these keys is also the required order of the elements in the array form.
constexpr std::array<std::string_view, 4> LINE_KEYS = {"id", "file", "sha256", "bytes"};

// One line as an object with the four keys (others ignored) or as an array
// of the four values in key order.
std::optional<InstalledModel> line_from(const JsonValue& value) {
  // On the object path, any missing key rejects the line and extra keys are ignored. The array
  // path needs exactly four elements.
  std::array<const JsonValue*, 4> fields{};
  if (value.kind() == JsonValue::Kind::Object) {
    for (std::size_t i = 0; i < LINE_KEYS.size(); ++i) {
      fields[i] = value.find(LINE_KEYS[i]);
      if (fields[i] == nullptr) return std::nullopt;
    }
  } else if (value.kind() == JsonValue::Kind::Array && value.elements().size() == LINE_KEYS.size()) {
    for (std::size_t i = 0; i < LINE_KEYS.size(); ++i) fields[i] = &value.elements()[i];
  } else {
    return std::nullopt;
  }
  auto id = read_json_string(*fields[0]);
  auto file = read_json_string(*fields[1]);
  auto sha256 = read_json_string(*fields[2]);
  auto bytes = read_json_integer<std::uint64_t>(*fields[3]);
  // A line is rejected if any of its four fields fails its read, including a `bytes` value that
  // does not read as a std::uint64_t.
  if (!id || !file || !sha256 || !bytes) return std::nullopt;
  return InstalledModel{std::move(*id), std::move(*file), std::move(*sha256), *bytes};
}

// No reason is given for a record that cannot be used: it reads as empty.
std::expected<Installed, std::string> parse_manifest(std::string_view bytes) {
  // The same empty text is the error for every kind of unusable document.
  const std::unexpected<std::string> unusable{std::string()};
  // A repeated key is refused, so a duplicated id cannot silently replace an earlier line.
  const auto document = parse_json(bytes, DuplicateKeys::Refuse);
  if (!document || document->kind() != JsonValue::Kind::Object) return unusable;
  const JsonValue* models = document->find("models");
  if (models == nullptr || models->kind() != JsonValue::Kind::Object) return unusable;
  Installed record;
  for (const JsonMember& member : models->members()) {
    auto line = line_from(member.value);
    // One bad line rejects the whole record, not only that line.
    if (!line) return unusable;
    // The map key is the member's key, not the line's own "id" field; the two are not checked
    // against each other.
    record.models.insert_or_assign(member.key, std::move(*line));
  }
  return record;
}

StoreRead<Installed> read_manifest(const std::filesystem::path& models_dir) {
  return read_store<Installed>(installed_manifest_path(models_dir), parse_manifest);
}

// Downloads finish on threads of their own while the model commands run on
// others: each update reads the record afresh under this lock, so that none
// is lost. Another process writing in between still wins with its last write.
std::mutex& manifest_updates() {
  static std::mutex updates;
  return updates;
}

// Texts that are not valid UTF-8 are written with U+FFFD in their place.
std::expected<std::string, std::string> encode_manifest(const Installed& record) {
  try {
    Json models = Json::object();
    for (const auto& [id, line] : record.models) {
      // The map is iterated in id order and ordered_json keeps insertion order, so the file lists
      // models sorted by id.
      models[id] = {{"id", line.id}, {"file", line.file}, {"sha256", line.sha256}, {"bytes", line.bytes}};
    }
    const Json document = {{"models", std::move(models)}};
    return document.dump(2, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& error) {
    return std::unexpected(error.what());
  }
}

std::unexpected<EngineError> manifest_error(std::string_view what, const std::string& detail) {
  return std::unexpected(EngineError::stt(std::format("{}: {}", what, detail)));
}

}  // namespace

std::filesystem::path installed_manifest_path(const std::filesystem::path& models_dir) {
  return models_dir / MANIFEST_FILE;
}

Installed load_installed_manifest(const std::filesystem::path& models_dir) {
  // Any `hold` from the read is dropped here, so a problem reading the file shows only as an empty
  // record.
  return std::move(read_manifest(models_dir).value);
}

void record_installed_model(Installed& record, const CatalogEntry& entry) {
  record.models.insert_or_assign(
      std::string(entry.id),
      InstalledModel{std::string(entry.id), std::string(entry.file), std::string(entry.sha256), entry.bytes});
}

std::expected<void, EngineError> save_installed_manifest(const Installed& record,
                                                         const std::filesystem::path& models_dir) {
  std::error_code error;
  // create_directories reports no error for a folder that already exists.
  std::filesystem::create_directories(models_dir, error);
  if (error) return manifest_error("models dir", error.message());
  auto bytes = encode_manifest(record);
  if (!bytes) return manifest_error("manifest encode", bytes.error());
  auto written = write_store_file(installed_manifest_path(models_dir), *bytes);
  if (!written) return manifest_error("manifest write", written.error());
  return {};
}

std::expected<void, EngineError> update_installed_manifest(const std::filesystem::path& models_dir,
                                                           const std::function<void(Installed&)>& change) {
  // The lock is held across read, change and save. Without it, two updates could read the same
  // record and the later save would drop the other's line.
  const std::lock_guard lock(manifest_updates());
  StoreRead<Installed> read = read_manifest(models_dir);
  // Returning before the save leaves a file that could not be read, or could not be kept as its
  // ".bad" copy, untouched.
  if (read.hold) return manifest_error("manifest write", *read.hold);
  change(read.value);
  return save_installed_manifest(read.value, models_dir);
}

std::string_view integrity_name(Integrity integrity) {
  switch (integrity) {
    case Integrity::Ok:
      return "Ok";
    case Integrity::Missing:
      return "Missing";
    case Integrity::Partial:
      return "Partial";
    case Integrity::ChecksumMismatch:
      return "ChecksumMismatch";
  }
  // Reached only for a value outside the four enumerators, which reads as Missing.
  return "Missing";
}

Integrity model_integrity(const std::filesystem::path& folder, const CatalogEntry& entry, bool deep) {
  const std::filesystem::path file = folder / entry.file;
  std::error_code error;
  // The error_code form does not throw: a missing file or one that cannot be examined sets `error`
  // and gives Missing.
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return Integrity::Missing;
  if (size < entry.bytes) return Integrity::Partial;
  // A file longer than the catalog size cannot be the catalog's file, so it counts as a mismatch
  // without being hashed.
  if (size > entry.bytes) return Integrity::ChecksumMismatch;
  if (!deep) return Integrity::Ok;
  auto digest = sha256_file(file);
  if (!digest) return Integrity::Missing;
  // The computed digest text is compared as it stands with the catalog's sha256 string.
  return *digest == entry.sha256 ? Integrity::Ok : Integrity::ChecksumMismatch;
}

std::vector<const CatalogEntry*> installed_catalog_entries(const std::filesystem::path& folder) {
  std::vector<const CatalogEntry*> entries;
  for (const CatalogEntry& entry : MODEL_CATALOG) {
    // Only sizes are compared here, with no hashing, and entries that are not speech models are
    // skipped.
    if (entry.is_speech() && model_integrity(folder, entry, false) == Integrity::Ok) entries.push_back(&entry);
  }
  return entries;
}

}  // namespace sprelo
