#pragma once
// The operations behind the settings window's endpoint commands (show, save,
// clear, test) and the tray's question whether dictations leave the machine.
// Each reads the credential store afresh and keeps nothing; the key itself is
// never part of a view, a result, an error text or anything logged.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "winshell/credentials.h"

namespace sprelo {

// The time-out of an endpoint test.
inline constexpr std::uint64_t ENDPOINT_TEST_TIMEOUT_MS = 15000;

// What the settings window is told about one endpoint. Nothing stored gives
// the empty view (all texts empty, all flags false).
struct EndpointView {
  std::string base_url;     // the stored base URL, normalised again
  std::string model;        // the stored model
  bool has_key = false;     // a key is stored
  bool external = false;    // the normalised base URL is not a loopback URL
  bool configured = false;  // a record is stored
  // Only in the answer of a save: the key stored before was left out, as it
  // was stored for another address.
  bool key_not_kept = false;

  bool operator==(const EndpointView&) const = default;
};

// The answer of an endpoint test. `code` is probe_code of the probe's result,
// or "not_stored" when nothing was probed; `ok` only for "ok".
struct EndpointTestResult {
  bool ok = false;
  std::string code;
  std::string message;  // a sentence in the interface language

  bool operator==(const EndpointTestResult&) const = default;
};

// Compact JSON with the members in the order above:
// {"base_url":…,"model":…,"has_key":…,"external":…,"configured":…,"key_not_kept":…} and
// {"ok":…,"code":…,"message":…}.
std::string endpoint_view_json(const EndpointView& view);
std::string endpoint_test_result_json(const EndpointTestResult& result);

// The view of the target's record; a record that cannot be read shows as nothing stored.
EndpointView load_endpoint_view(CredentialStore& store, std::string_view target);

// Stores {normalised base URL, trimmed model, key} under the target and gives
// its new view. The key: none when `clear_key`; else `key` as typed when it is
// not blank; else the key stored now, if any, when the stored URL has the
// same origin (same_origin) as the new one; else none, and the view says
// key_not_kept. Fails with "an endpoint needs a URL", "the address must start
// with http:// or https://", "the address cannot hold a user name or
// password", "the address needs a host name", "an endpoint needs a model
// name", "an endpoint cannot contain control characters" (U+0000..U+001F or
// U+007F in the URL, the model or a new key) or a text saying that the record
// is longer than CREDENTIAL_BLOB_LIMIT, with nothing written, or with the
// "credentials.refused" text and the store's error code (the earlier record
// stays). A success posts MSG_SETTINGS_CHANGED to the runtime when its window
// exists.
std::expected<EndpointView, std::string> store_endpoint(CredentialStore& store, std::string_view target,
                                                        std::string_view base_url, std::string_view model,
                                                        std::string_view key, bool clear_key);

// Deletes the target's record (none stored is no failure) and gives the
// empty view; a refusal fails with the "credentials.refused" text. A success
// posts MSG_SETTINGS_CHANGED to the runtime when its window exists.
std::expected<EndpointView, std::string> delete_endpoint(CredentialStore& store, std::string_view target);

// Probes the stored endpoint once within ENDPOINT_TEST_TIMEOUT_MS; nothing
// stored gives "not_stored" with no request. Blocks the calling thread.
EndpointTestResult probe_stored_endpoint(CredentialStore& store, std::string_view target);

// True when the speech-to-text endpoint is switched on, stored and external,
// or the clean-up endpoint is switched on, stored and external.
bool sends_off_device(CredentialStore& store, bool cleanup_on, bool stt_on);

}  // namespace sprelo
