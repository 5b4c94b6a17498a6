#pragma once
// The stored records of the user's own endpoints: one generic credential per
// endpoint in the system's credential store, holding the base URL, the
// optional key and the model as a small versioned text. Reading turns every
// failure into "nothing stored"; writing wipes the text that held the key.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/byo/endpoint_record.h"

namespace sprelo {

// The credential target names of the two endpoints.
inline constexpr std::string_view STT_ENDPOINT_TARGET = "Sprelo/byo-stt";
inline constexpr std::string_view CLEANUP_ENDPOINT_TARGET = "Sprelo/byo-cleanup";

// The system's error code for a credential that does not exist (ERROR_NOT_FOUND).
inline constexpr std::uint32_t CREDENTIAL_NOT_FOUND = 1168;

// The most bytes the Windows Credential Manager keeps in one credential's
// blob (CRED_MAX_CREDENTIAL_BLOB_SIZE); it refuses a longer one.
inline constexpr std::size_t CREDENTIAL_BLOB_LIMIT = 2560;

// The seam to the system's credential store: generic credentials of the
// current user, by target name. On Windows the Credential Manager; elsewhere
// a stand-in. Every operation is safe from any thread.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The blob of the target's credential; nothing when there is none or the store refuses.
  virtual std::optional<std::string> read_generic(std::string_view target) = 0;
  // Creates or replaces the target's credential, or gives the system's error code.
  virtual std::expected<void, std::uint32_t> write_generic(std::string_view target, std::string_view blob) = 0;
  // Deletes the target's credential, or gives the system's error code
  // (CREDENTIAL_NOT_FOUND when there is none).
  virtual std::expected<void, std::uint32_t> delete_generic(std::string_view target) = 0;
};

// The system's credential store (on Linux a stand-in that keeps its
// credentials in memory for the life of the object).
std::unique_ptr<CredentialStore> system_credential_store();

// The blob text "1\n{base_url}\n{key}\n{model}", each field with "\" doubled
// first and then every line feed written as "\n"; an absent key is empty.
std::string encode_endpoint_record(const EndpointRecord& record);

// The size in bytes of encode_endpoint_record's blob, without making it.
std::size_t encoded_endpoint_record_size(const EndpointRecord& record);

// The record of a blob, or nothing when the blob is not UTF-8, its first line
// is not exactly "1" or it has fewer than four lines. Everything after the
// third line feed is the model; an empty key field is no key.
std::optional<EndpointRecord> decode_endpoint_record(std::string_view blob);

// The target's record, or nothing for any failure alike (none stored, a
// refusal of the store, a blob that does not decode).
std::optional<EndpointRecord> credential_read(CredentialStore& store, std::string_view target);

// Stores the record under the target, replacing any earlier one, and then
// overwrites the blob that held the key with zeros; or the system's error code.
std::expected<void, std::uint32_t> credential_write(CredentialStore& store, std::string_view target,
                                                    const EndpointRecord& record);

// Deletes the target's record; a target that holds none counts as success.
std::expected<void, std::uint32_t> credential_delete(CredentialStore& store, std::string_view target);

}  // namespace sprelo
