#include "core/models/sha256.h"

#include "core/os/os.h"

namespace sprelo {

std::string Sha256::finish_hex() {
  constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (unsigned char byte : finish_digest()) {
    text.push_back(HEX[byte >> 4]);
    text.push_back(HEX[byte & 0xF]);
  }
  return text;
}

std::expected<std::string, std::error_code> sha256_file(const std::filesystem::path& path) {
  Sha256 hasher;
  auto read = read_file_in_chunks(path, SHA256_FILE_CHUNK_BYTES,
                                  [&](std::span<const char> chunk) { hasher.update({chunk.data(), chunk.size()}); });
  if (!read) return std::unexpected(read.error());
  return hasher.finish_hex();
}

}  // namespace sprelo
