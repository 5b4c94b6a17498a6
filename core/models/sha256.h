#pragma once
// SHA-256 digests, written as 64 lower-case hex digits, of bytes given in
// pieces or of a whole file. Model files are checked against the catalog's
// digests with these; the hashing itself is the system's: OpenSSL's on Linux
// (sha256_openssl.cpp), CNG's on Windows (sha256_bcrypt.cpp).

#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace sprelo {

// Hashes bytes handed over in any number of pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);

  // The digest of every byte given so far; the hasher then starts afresh.
  std::string finish_hex();

 private:
  // The raw digest of every byte given so far; the hasher then starts afresh.
  std::array<unsigned char, 32> finish_digest();

  struct State;
  std::unique_ptr<State> state_;
};

// How much of a file sha256_file reads at a time: 1 MiB.
inline constexpr std::size_t SHA256_FILE_CHUNK_BYTES = 1'048'576;

// The digest of the whole file, read 1 MiB at a time, or the system's error
// when the file cannot be opened or read.
std::expected<std::string, std::error_code> sha256_file(const std::filesystem::path& path);

}  // namespace sprelo
