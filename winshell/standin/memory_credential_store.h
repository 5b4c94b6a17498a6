#pragma once
// The credential store of the Linux build: generic credentials kept in memory
// for the life of the object, so that everything above the seam runs and is
// tested without Windows. It can be told to refuse changes with an error code,
// as the Credential Manager does when policy or a full vault stops it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "winshell/credentials.h"

namespace sprelo {

class MemoryCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> read_generic(std::string_view target) override;
  std::expected<void, std::uint32_t> write_generic(std::string_view target, std::string_view blob) override;
  std::expected<void, std::uint32_t> delete_generic(std::string_view target) override;

  // While set, every write and delete fails with this code and changes nothing.
  void refuse_changes_with(std::optional<std::uint32_t> error);

 private:
  // The system store is safe from any thread, so the stand-in is too.
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> blobs_;
  std::optional<std::uint32_t> refusal_;
};

}  // namespace sprelo
