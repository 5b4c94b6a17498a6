#include "core/models/sha256.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "core/os/os.h"

namespace sprelo {
namespace {

// OpenSSL only fails these calls when it is out of memory or the digest is
// missing from the library; either leaves nothing sensible to do.
void require(int succeeded, const char* call) {
  if (succeeded == 1) return;
  std::fprintf(stderr, "sha256: %s failed\n", call);
  std::abort();
}

}  // namespace

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;

  State() : context(EVP_MD_CTX_new()) {
    if (context == nullptr) require(0, "EVP_MD_CTX_new");
    restart();
  }
  ~State() { EVP_MD_CTX_free(context); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void restart() { require(EVP_DigestInit_ex(context, EVP_sha256(), nullptr), "EVP_DigestInit_ex"); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  if (bytes.empty()) return;
  require(EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()), "EVP_DigestUpdate");
}

std::string Sha256::finish_hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(state_->context, digest.data(), &length), "EVP_DigestFinal_ex");
  state_->restart();
  constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(HEX[digest[i] >> 4]);
    text.push_back(HEX[digest[i] & 0xF]);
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
