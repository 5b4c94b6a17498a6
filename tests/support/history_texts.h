#pragma once
// What history.json holds, read from the file itself: a store opened to read
// it would first finish what this process owes the file.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace sprelo::testing {

// The texts of the entries in the data directory's history.json, oldest
// first; none when no file is there.
inline std::vector<std::string> saved_history_texts(const std::filesystem::path& data_dir) {
  const std::filesystem::path file = data_dir / "history.json";
  if (!std::filesystem::is_regular_file(file)) return {};
  std::vector<std::string> texts;
  for (const nlohmann::json& entry : nlohmann::json::parse(read_file_bytes(file))) {
    texts.push_back(entry.at("text").get<std::string>());
  }
  return texts;
}

}  // namespace sprelo::testing
