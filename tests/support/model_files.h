#pragma once
// Model files for tests: files of an exact size without writing their bytes
// (sparse, so catalog-sized models cost no disk space or time).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace sprelo::testing {

inline void make_file_of_size(const std::filesystem::path& path, std::uint64_t bytes) {
  std::filesystem::create_directories(path.parent_path());
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(path, bytes);
}

}  // namespace sprelo::testing
