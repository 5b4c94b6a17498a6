// The Windows Credential Manager as the credential store: generic
// credentials of the current user, kept on this machine and roaming with an
// enterprise profile. The blob holds the key, so every copy of it that this
// side holds is zeroed before its memory is given back.

#include <windows.h>
#include <wincred.h>

#include <memory>

#include "winshell/credentials.h"
#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

class Win32CredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> read_generic(std::string_view target) override {
    const std::wstring name = to_wide(target);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return std::nullopt;
    std::string blob(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return blob;
  }

  std::expected<void, std::uint32_t> write_generic(std::string_view target, std::string_view blob) override {
    std::wstring name = to_wide(target);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = name.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    // CredWriteW only reads the blob; handing it the caller's bytes makes no
    // further copy of the key that would need wiping.
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(blob.data()));
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    if (!CredWriteW(&credential, 0)) return std::unexpected(GetLastError());
    return {};
  }

  std::expected<void, std::uint32_t> delete_generic(std::string_view target) override {
    const std::wstring name = to_wide(target);
    if (!CredDeleteW(name.c_str(), CRED_TYPE_GENERIC, 0)) return std::unexpected(GetLastError());
    return {};
  }
};

}  // namespace

std::unique_ptr<CredentialStore> system_credential_store() { return std::make_unique<Win32CredentialStore>(); }

}  // namespace sprelo
