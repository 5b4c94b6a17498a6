#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/models/sha256.h"

namespace sprelo {
namespace {

// CNG only fails these calls when it is out of memory or the algorithm is
// missing from the system; either leaves nothing sensible to do.
void require(NTSTATUS status, const char* call) {
  if (BCRYPT_SUCCESS(status)) return;
  std::fprintf(stderr, "sha256: %s failed (0x%08lx)\n", call, static_cast<unsigned long>(status));
  std::abort();
}

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;

  State() {
    require(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
            "BCryptOpenAlgorithmProvider");
    restart();
  }
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void restart() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    hash = nullptr;
    require(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  // BCryptHashData takes at most 4 GiB - 1 bytes at a time.
  while (!bytes.empty()) {
    const auto piece = std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max());
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    require(BCryptHashData(state_->hash, data, static_cast<ULONG>(piece), 0), "BCryptHashData");
    bytes.remove_prefix(piece);
  }
}

std::array<unsigned char, 32> Sha256::finish_digest() {
  std::array<unsigned char, 32> digest{};
  require(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0), "BCryptFinishHash");
  state_->restart();
  return digest;
}

}  // namespace sprelo
