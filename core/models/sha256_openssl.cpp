#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/models/sha256.h"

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

std::array<unsigned char, 32> Sha256::finish_digest() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(state_->context, digest.data(), &length), "EVP_DigestFinal_ex");
  if (length != 32) require(0, "EVP_DigestFinal_ex (length)");
  state_->restart();
  std::array<unsigned char, 32> result{};
  std::copy_n(digest.begin(), result.size(), result.begin());
  return result;
}

}  // namespace sprelo
