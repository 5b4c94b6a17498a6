#include "winshell/standin/memory_credential_store.h"

namespace sprelo {

std::optional<std::string> MemoryCredentialStore::read_generic(std::string_view target) {
  std::lock_guard lock(mutex_);
  const auto found = blobs_.find(target);
  if (found == blobs_.end()) return std::nullopt;
  return found->second;
}

std::expected<void, std::uint32_t> MemoryCredentialStore::write_generic(std::string_view target,
                                                                        std::string_view blob) {
  std::lock_guard lock(mutex_);
  if (refusal_) return std::unexpected(*refusal_);
  blobs_.insert_or_assign(std::string(target), std::string(blob));
  return {};
}

std::expected<void, std::uint32_t> MemoryCredentialStore::delete_generic(std::string_view target) {
  std::lock_guard lock(mutex_);
  if (refusal_) return std::unexpected(*refusal_);
  const auto found = blobs_.find(target);
  if (found == blobs_.end()) return std::unexpected(CREDENTIAL_NOT_FOUND);
  blobs_.erase(found);
  return {};
}

void MemoryCredentialStore::refuse_changes_with(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  refusal_ = error;
}

}  // namespace sprelo
