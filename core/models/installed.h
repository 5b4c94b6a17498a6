#pragma once
// The model files in a models folder: "installed.json", the record of the
// models downloaded there, and the integrity of a model file against its
// catalog entry, by size alone or by SHA-256. Reading never fails (a record
// that cannot be used is empty, a file that cannot be examined is Missing);
// only saving the record reports errors.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/outcomes.h"
#include "core/models/catalog.h"

namespace sprelo {

// One line of the record, copied from the catalog when a download finished.
struct InstalledModel {
  std::string id;
  std::string file;
  std::string sha256;
  std::uint64_t bytes = 0;

  bool operator==(const InstalledModel&) const = default;
};

// The whole record: at most one line per id, kept in id (byte) order.
struct Installed {
  std::map<std::string, InstalledModel> models;

  bool operator==(const Installed&) const = default;
};

// The models folder joined with "installed.json".
std::filesystem::path installed_manifest_path(const std::filesystem::path& models_dir);

// The record in the folder. A file that is missing, cannot be read or is not
// a record gives an empty one; an unparsable file is also kept as
// "installed.json.bad". Nothing is reported. For showing only: a change goes
// through update_installed_manifest.
Installed load_installed_manifest(const std::filesystem::path& models_dir);

// Stores the entry's line under its id, replacing an older line.
void record_installed_model(Installed& record, const CatalogEntry& entry);

// Creates the folder and replaces "installed.json" with the record in one
// step. Errors, of kind Stt: "models dir: {}", "manifest encode: {}",
// "manifest write: {}".
std::expected<void, EngineError> save_installed_manifest(const Installed& record,
                                                         const std::filesystem::path& models_dir);

// Reads the record in the folder afresh, applies `change` and saves it, one
// update at a time in this process, so that two downloads finishing together
// both keep their lines. A file that exists but cannot be read, or cannot be
// parsed and cannot be kept as its ".bad" copy, is left as it is: the Stt
// error "manifest write: {}" with that error. Otherwise the errors of
// save_installed_manifest.
std::expected<void, EngineError> update_installed_manifest(const std::filesystem::path& models_dir,
                                                           const std::function<void(Installed&)>& change);

// The state of one model file.
enum class Integrity : std::uint8_t { Ok, Missing, Partial, ChecksumMismatch };

// "Ok", "Missing", "Partial" or "ChecksumMismatch".
std::string_view integrity_name(Integrity integrity);

// The integrity of the entry's file in the folder: Missing when it cannot be
// examined, Partial when it is shorter than the catalog size and
// ChecksumMismatch when longer; at the exact size Ok, or with `deep` the
// SHA-256 of the whole file decides (a read failure counts as Missing).
Integrity model_integrity(const std::filesystem::path& folder, const CatalogEntry& entry, bool deep);

// The speech entries of the catalog, in catalog order, whose files in the
// folder have the exact catalog size.
std::vector<const CatalogEntry*> installed_catalog_entries(const std::filesystem::path& folder);

}  // namespace sprelo
