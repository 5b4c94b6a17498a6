#pragma once
// Model files for tests: files of an exact size without writing their bytes
// (sparse, so catalog-sized models cost no disk space or time).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "core/models/catalog.h"

namespace sprelo::testing {

inline void make_file_of_size(const std::filesystem::path& path, std::uint64_t bytes) {
  std::filesystem::create_directories(path.parent_path());
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(path, bytes);
}

// The catalog model `id` as a file in `folder`, `size_change` bytes off its
// catalog size (a negative change makes it incomplete).
inline void install_catalog_model(const std::filesystem::path& folder, std::string_view id,
                                  std::int64_t size_change = 0) {
  const CatalogEntry& entry = *catalog_entry(id);
  make_file_of_size(folder / entry.file, entry.bytes + size_change);
}

}  // namespace sprelo::testing
