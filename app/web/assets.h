#pragma once
// The front-end files compiled into the program: a table from a key (the
// file's path under ui/ with a leading "/") to the file's bytes as one Brotli
// stream. Each lookup decompresses afresh; no decompressed copy is kept.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sprelo {

struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  // The decompressed bytes of exactly the asset named (with or without its
  // leading "/"), or none when the table has no such key.
  std::optional<std::string> exact(std::string_view name) const;

  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

// The files of ui/ as the build embedded them.
AssetTable embedded_assets();

}  // namespace sprelo
