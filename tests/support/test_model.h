#pragma once
// A speech model that exists only for a test: bytes of its own and a catalog
// entry with their size and digest, for serving from a loopback host.

#include <cstdint>
#include <string>

#include "core/models/catalog.h"
#include "core/models/sha256.h"

namespace sprelo::testing {

class TestModel {
 public:
  explicit TestModel(std::size_t size) {
    std::uint32_t state = 12345;
    bytes_.resize(size);
    for (char& byte : bytes_) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<char>(state >> 24);
    }
    Sha256 hasher;
    hasher.update(bytes_);
    sha256_ = hasher.finish_hex();
    entry_ = {.id = "test-model", .file = "test-model.bin", .sha256 = sha256_, .repo = "tester/models",
              .bytes = size, .mem_mb = 100, .model_class = ModelClass::Tiny,
              .language_kind = LanguageKind::Multilingual, .kind = ModelKind::Speech};
  }

  const std::string& bytes() const { return bytes_; }
  const CatalogEntry& entry() const { return entry_; }
  std::string prefix(std::size_t size) const { return bytes_.substr(0, size); }

 private:
  std::string bytes_;
  std::string sha256_;
  CatalogEntry entry_;
};

}  // namespace sprelo::testing
