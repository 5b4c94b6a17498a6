#include "winshell/endpoints.h"

#include <algorithm>
#include <format>

#include <nlohmann/json.hpp>

#include "core/byo/client.h"
#include "core/byo/probe.h"
#include "core/i18n/strings.h"
#include "core/net/http.h"
#include "core/net/loopback.h"
#include "core/net/url.h"
#include "core/store/runtime_services.h"
#include "core/text/ascii.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

using Json = nlohmann::ordered_json;

std::string compact(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// No request could carry such a text: the HTTP client refuses it in a header,
// and libcurl in a URL.
bool holds_control_character(std::string_view text) { return std::ranges::any_of(text, is_ascii_control); }

std::string refused_text(std::uint32_t error) {
  return translate_with("credentials.refused", "Windows credential storage refused this (error {error})",
                        {{"error", std::to_string(error)}});
}

}  // namespace

std::string endpoint_view_json(const EndpointView& view) {
  return compact(Json{{"base_url", view.base_url},
                      {"model", view.model},
                      {"has_key", view.has_key},
                      {"external", view.external},
                      {"configured", view.configured},
                      {"key_not_kept", view.key_not_kept}});
}

std::string endpoint_test_result_json(const EndpointTestResult& result) {
  return compact(Json{{"ok", result.ok}, {"code", result.code}, {"message", result.message}});
}

EndpointView load_endpoint_view(CredentialStore& store, std::string_view target) {
  const auto record = credential_read(store, target);
  if (!record) return {};
  std::string base_url = normalize_base_url(record->base_url);
  const bool external = !is_loopback_url(base_url);
  return {.base_url = std::move(base_url),
          .model = record->model,
          .has_key = record->key.has_value(),
          .external = external,
          .configured = true};
}

std::expected<EndpointView, std::string> store_endpoint(CredentialStore& store, std::string_view target,
                                                        std::string_view base_url, std::string_view model,
                                                        std::string_view key, bool clear_key) {
  EndpointRecord record{.base_url = normalize_base_url(base_url), .model = {}, .key = std::nullopt};
  if (record.base_url.empty()) return std::unexpected("an endpoint needs a URL");
  if (!is_http_url(record.base_url)) return std::unexpected("the address must start with http:// or https://");
  // The requests never send user information, and a password in the address
  // would be kept and shown in clear.
  if (url_authority(record.base_url).contains('@')) {
    return std::unexpected("the address cannot hold a user name or password");
  }
  if (url_host(record.base_url).empty()) return std::unexpected("the address needs a host name");
  record.model = trim_white_space(model);
  if (record.model.empty()) return std::unexpected("an endpoint needs a model name");
  const bool new_key = !clear_key && !trim_white_space(key).empty();
  if (holds_control_character(record.base_url) || holds_control_character(record.model) ||
      (new_key && holds_control_character(key))) {
    return std::unexpected("an endpoint cannot contain control characters");
  }

  auto stored = credential_read(store, target);
  bool key_not_kept = false;
  if (new_key) {
    record.key = std::string(key);
  } else if (!clear_key && stored && stored->key) {
    // A key goes only to the origin it was given for: kept for another
    // scheme, host or port, it would hand one service's secret to whatever
    // answers there.
    if (same_origin(stored->base_url, record.base_url)) {
      record.key = std::move(stored->key);
    } else {
      key_not_kept = true;
    }
  }
  // Said here on every system, rather than as Windows's bare "error 87".
  if (encoded_endpoint_record_size(record) > CREDENTIAL_BLOB_LIMIT) {
    return std::unexpected(std::format(
        "the endpoint is too long to store: its address, key and model name together can hold at most {} bytes",
        CREDENTIAL_BLOB_LIMIT));
  }

  if (const auto written = credential_write(store, target, record); !written) {
    return std::unexpected(refused_text(written.error()));
  }
  post_to_runtime(MSG_SETTINGS_CHANGED);
  EndpointView view = load_endpoint_view(store, target);
  view.key_not_kept = key_not_kept;
  return view;
}

std::expected<EndpointView, std::string> delete_endpoint(CredentialStore& store, std::string_view target) {
  if (const auto deleted = credential_delete(store, target); !deleted) {
    return std::unexpected(refused_text(deleted.error()));
  }
  post_to_runtime(MSG_SETTINGS_CHANGED);
  return load_endpoint_view(store, target);
}

EndpointTestResult probe_stored_endpoint(CredentialStore& store, std::string_view target) {
  auto record = credential_read(store, target);
  if (!record) {
    return {.ok = false, .code = "not_stored", .message = translate("endpoint.not_stored", "nothing is stored yet")};
  }
  std::string base_url = normalize_base_url(record->base_url);
  const bool external = !is_loopback_url(base_url);
  const EndpointClient client = new_endpoint_client(std::move(base_url), std::move(record->model),
                                                    std::move(record->key), ENDPOINT_TEST_TIMEOUT_MS, external,
                                                    /*thinking_off=*/false, /*system_prompt=*/"");
  const ProbeResult result = probe_endpoint(client);
  return {.ok = result.kind() == ProbeResult::Kind::Ok,
          .code = std::string(probe_code(result)),
          .message = describe_probe_result(result)};
}

bool sends_off_device(CredentialStore& store, bool cleanup_on, bool stt_on) {
  const auto stored_and_external = [&store](std::string_view target) {
    const EndpointView view = load_endpoint_view(store, target);
    return view.configured && view.external;
  };
  return (stt_on && stored_and_external(STT_ENDPOINT_TARGET)) ||
         (cleanup_on && stored_and_external(CLEANUP_ENDPOINT_TARGET));
}

}  // namespace sprelo
