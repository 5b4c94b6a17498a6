#pragma once
// What every request to an OpenAI-compatible endpoint shares: the client
// record, its HTTP agent, the base URL's normal form, the key header, and the
// outcome of a chat or transcription request. A client is read-only once
// built and never retries; nothing here logs, and no key ever goes into a text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/net/http.h"

namespace sprelo {

// The result of one chat request, one clean-up call or one transcription upload.
class ChatOutcome {
 public:
  // TooLong comes only from the local server, which skips a text that would
  // not fit its context.
  enum class Kind : std::uint8_t { Text, Unreachable, RateLimited, AuthRejected, Protocol, Empty, ReasoningOnly, TooLong };

  // The answer: reasoning removed, trimmed, never empty.
  static ChatOutcome text(std::string answer) { return {Kind::Text, std::move(answer), {}}; }
  // `reason`: why no answer came, as the HTTP client said it, for the log.
  static ChatOutcome unreachable(std::string reason = {}) { return {Kind::Unreachable, {}, std::move(reason)}; }
  static ChatOutcome rate_limited() { return {Kind::RateLimited, {}, {}}; }
  static ChatOutcome auth_rejected() { return {Kind::AuthRejected, {}, {}}; }
  static ChatOutcome protocol() { return {Kind::Protocol, {}, {}}; }
  static ChatOutcome empty() { return {Kind::Empty, {}, {}}; }
  static ChatOutcome reasoning_only() { return {Kind::ReasoningOnly, {}, {}}; }
  static ChatOutcome too_long() { return {Kind::TooLong, {}, {}}; }

  Kind kind() const { return kind_; }
  // The answer of Text; empty for every other kind.
  const std::string& text() const { return text_; }
  // Unreachable: why, when the client said (a refused redirect names its
  // target); never holds a key. Empty for every other kind.
  const std::string& reason() const { return reason_; }

  // The same kind and, for Text, the same answer: the reason is a note for
  // the log, not part of the outcome.
  bool operator==(const ChatOutcome& other) const { return kind_ == other.kind_ && text_ == other.text_; }

 private:
  ChatOutcome(Kind kind, std::string text, std::string reason)
      : kind_(kind), text_(std::move(text)), reason_(std::move(reason)) {}

  Kind kind_;
  std::string text_;
  std::string reason_;
};

// The kind word of a failure, as the pipeline logs it after "failed:":
// "unreachable", "rate-limited", "auth-rejected", "protocol", "empty",
// "reasoning-only". Nothing for Text and TooLong.
std::optional<std::string_view> outcome_kind(const ChatOutcome& outcome);

// A language model that repairs transcripts. The pipeline holds one without
// knowing which: the user's own endpoint or the local server.
class CleanupBackend {
 public:
  virtual ~CleanupBackend() = default;
  // One repair of `text`; every failure is an outcome, nothing is thrown.
  virtual ChatOutcome clean(std::string_view text) const = 0;
};

// One configured endpoint, ready for requests. Built only by new_endpoint_client.
class EndpointClient final : public CleanupBackend {
 public:
  std::string base_url;            // normalize_base_url's form
  std::string model;               // sent in every request
  std::optional<std::string> key;  // when present, sent as "Authorization: Bearer {key}"
  std::uint64_t timeout_ms;        // the agent's time-out
  bool external;                   // the base URL is not on the loopback interface; requests ignore it
  bool thinking_off;               // chat requests ask the model not to think
  std::string system_prompt;       // the system message of clean-up requests
  HttpAgent agent;                 // new_http_agent(timeout_ms)

  // cleanup_via_endpoint of this client.
  ChatOutcome clean(std::string_view text) const override;

 private:
  EndpointClient(std::string base_url, std::string model, std::optional<std::string> key, std::uint64_t timeout_ms,
                 bool external, bool thinking_off, std::string system_prompt);
  friend EndpointClient new_endpoint_client(std::string base_url, std::string model, std::optional<std::string> key,
                                            std::uint64_t timeout_ms, bool external, bool thinking_off,
                                            std::string system_prompt);
};

// An agent with one overall time-out of `timeout_ms` per request; error
// statuses are answers for the caller to classify.
HttpAgent new_http_agent(std::uint64_t timeout_ms);

// A client whose agent is new_http_agent(timeout_ms). The base URL is kept as
// given: callers normalise it first.
EndpointClient new_endpoint_client(std::string base_url, std::string model, std::optional<std::string> key,
                                   std::uint64_t timeout_ms, bool external, bool thinking_off,
                                   std::string system_prompt);

// The base URL without white space at either end, trailing "/" and one
// trailing "/v1", so that the URL works entered with or without "/v1":
// " http://h:1/v1/ " gives "http://h:1"; "http://h/v1/v1" gives "http://h/v1".
std::string normalize_base_url(std::string_view text);

// The request for `path` (starting "/v1/..."), with the client's base URL
// stripped of trailing "/" in front, and the key header when the client has a key.
HttpRequest endpoint_request(const EndpointClient& client, HttpMethod method, std::string_view path);

// The longest answer body read from an endpoint: far more than any transcript
// or repair, far less than would strain the machine or the time-out.
inline constexpr std::size_t ENDPOINT_MAX_BODY_BYTES = 8 << 20;

// Which answers' bodies are read: none, those of a 2xx status, or any.
enum class BodyRead : std::uint8_t { None, Success, Any };

// What came back from an endpoint: its head, and, for a status whose body is
// read, its body when that arrived whole within ENDPOINT_MAX_BODY_BYTES
// (absent when it broke or grew longer: the exchange ends there).
struct EndpointAnswer {
  HttpHead head;
  std::optional<std::string> body;
};

// Sends the request, reading the bodies `read` names; the HTTP client's
// failure text when no HTTP answer arrived at all.
std::expected<EndpointAnswer, std::string> ask_endpoint(const HttpAgent& agent, const HttpRequest& request,
                                                        BodyRead read);

// The outcome of a status outside 200..299: AuthRejected for 401 and 403,
// RateLimited for 429, Protocol for any other; nothing for 2xx.
std::optional<ChatOutcome> outcome_for_failed_status(std::uint16_t status);

}  // namespace sprelo
