#pragma once
// The endpoint probe: one GET of "/v1/models" that tells whether an
// OpenAI-compatible endpoint answers and accepts the key, as a ProbeResult
// with a code word for the settings window and one sentence in the interface
// language. A probe never fails and never retries; the answer's body is never read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/byo/client.h"

namespace sprelo {

class ProbeResult {
 public:
  enum class Kind : std::uint8_t { Ok, RejectedKey, RateLimited, Answered, NoAnswer };

  static ProbeResult ok() { return {Kind::Ok, std::nullopt, 0}; }                      // a 2xx status
  static ProbeResult rejected_key() { return {Kind::RejectedKey, std::nullopt, 0}; }  // 401 or 403
  // 429, with the retry-after seconds when the answer gives them as a number.
  static ProbeResult rate_limited(std::optional<std::uint64_t> retry_after_seconds) {
    return {Kind::RateLimited, retry_after_seconds, 0};
  }
  static ProbeResult answered(std::uint16_t status) { return {Kind::Answered, std::nullopt, status}; }  // any other
  static ProbeResult no_answer() { return {Kind::NoAnswer, std::nullopt, 0}; }  // no HTTP answer at all

  Kind kind() const { return kind_; }
  // RateLimited: the seconds the endpoint asks to wait, when it said.
  std::optional<std::uint64_t> retry_after_seconds() const { return retry_after_seconds_; }
  // Answered: the HTTP status.
  std::uint16_t status() const { return status_; }

  bool operator==(const ProbeResult&) const = default;

 private:
  ProbeResult(Kind kind, std::optional<std::uint64_t> retry_after_seconds, std::uint16_t status)
      : kind_(kind), retry_after_seconds_(retry_after_seconds), status_(status) {}

  Kind kind_;
  std::optional<std::uint64_t> retry_after_seconds_;
  std::uint16_t status_;
};

// "ok", "rejected_key", "rate_limited", "answered" or "no_answer".
std::string_view probe_code(const ProbeResult& result);

// GETs the client's base URL + "/v1/models" with the key header when there is
// a key, within the client's time-out.
ProbeResult probe_endpoint(const EndpointClient& client);

// The seconds of a "retry-after" value: an unsigned decimal that fits 64 bits,
// with at most one leading "+", white space around it allowed. Nothing for an
// HTTP date, a negative number, a fraction, an empty value or a value holding
// a byte other than tab or visible ASCII.
std::optional<std::uint64_t> retry_after_seconds(std::string_view value);

// One sentence for the user about the result, in the interface language.
std::string describe_probe_result(const ProbeResult& result);

}  // namespace sprelo
