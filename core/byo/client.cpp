/*
 * Sends requests to an OpenAI-compatible endpoint and limits what comes back. endpoint_request
 * joins the client's base URL with a path and adds the key header. ask_endpoint streams the
 * exchange through a BoundedBodySink, which uses the status to decide whether the body is read and
 * stops it past ENDPOINT_MAX_BODY_BYTES. outcome_for_failed_status then turns a non-2xx status
 * into a ChatOutcome.
 */
#include "core/byo/client.h"

#include <charconv>
#include <system_error>

#include "core/text/words.h"

namespace sprelo {
namespace {

// Redirects an endpoint may send us through before its answer counts.
constexpr std::uint32_t ENDPOINT_MAX_REDIRECTS = 10;

std::string_view without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// True when the answer's Content-Length is beyond ENDPOINT_MAX_BODY_BYTES.
bool announces_too_long_body(const HttpHead& head) {
  const auto length = head.header("Content-Length");
  if (!length) return false;
  std::uint64_t bytes = 0;
  // The whole header value must parse as digits; "12 " or "abc" leave text unread and count as no
  // announcement, so the body is then bounded piece by piece. A number too big for 64 bits is read
  // whole with result_out_of_range and counts as too long.
  const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), bytes);
  if (end != length->data() + length->size()) return false;
  return error == std::errc::result_out_of_range || (error == std::errc() && bytes > ENDPOINT_MAX_BODY_BYTES);
}

// Whether the body of an answer with this status is to be read.
bool reads_body(BodyRead read, std::uint16_t status) {
  return read == BodyRead::Any || (read == BodyRead::Success && is_success(status));
}

// Reads the body of an answer `read` names up to ENDPOINT_MAX_BODY_BYTES and
// nothing of any other answer. A longer body ends the exchange as soon as it
// shows: at a Content-Length beyond the bound, or at the piece that crosses it.
class BoundedBodySink final : public HttpBodySink {
 public:
  explicit BoundedBodySink(BodyRead read) : read_(read) {}

  // A status whose body is not read is refused before any byte; otherwise too_long comes from
  // Content-Length alone.
  bool accept_head(const HttpHead& head) override {
    if (!reads_body(read_, head.status)) return false;
    too_long = announces_too_long_body(head);
    return !too_long;
  }
  bool accept_body(std::string_view piece) override {
    // Compared by subtraction so body.size() + piece.size() cannot overflow; body never passes the
    // bound, so the subtraction cannot wrap. A body ending at exactly 8 MiB is accepted, one byte
    // more is not.
    if (piece.size() > ENDPOINT_MAX_BODY_BYTES - body.size()) {
      too_long = true;
      return false;
    }
    body.append(piece);
    return true;
  }

  std::string body;
  bool too_long = false;

 private:
  BodyRead read_;
};

}  // namespace

std::optional<std::string_view> outcome_kind(const ChatOutcome& outcome) {
  switch (outcome.kind()) {
    case ChatOutcome::Kind::Unreachable: return "unreachable";
    case ChatOutcome::Kind::RateLimited: return "rate-limited";
    case ChatOutcome::Kind::AuthRejected: return "auth-rejected";
    case ChatOutcome::Kind::Protocol: return "protocol";
    case ChatOutcome::Kind::Empty: return "empty";
    case ChatOutcome::Kind::ReasoningOnly: return "reasoning-only";
    case ChatOutcome::Kind::Text:
    case ChatOutcome::Kind::TooLong: return std::nullopt;
  }
  return std::nullopt;
}

EndpointClient::EndpointClient(std::string base_url, std::string model, std::optional<std::string> key,
                               std::uint64_t timeout_ms, bool external, bool thinking_off, std::string system_prompt)
    : base_url(std::move(base_url)),
      model(std::move(model)),
      key(std::move(key)),
      timeout_ms(timeout_ms),
      external(external),
      thinking_off(thinking_off),
      system_prompt(std::move(system_prompt)),
      agent(new_http_agent(timeout_ms)) {}

// Every agent built here, the health poller's included, follows at most ten redirects.
HttpAgent new_http_agent(std::uint64_t timeout_ms) { return HttpAgent(timeout_ms, ENDPOINT_MAX_REDIRECTS); }

EndpointClient new_endpoint_client(std::string base_url, std::string model, std::optional<std::string> key,
                                   std::uint64_t timeout_ms, bool external, bool thinking_off,
                                   std::string system_prompt) {
  return EndpointClient(std::move(base_url), std::move(model), std::move(key), timeout_ms, external, thinking_off,
                        std::move(system_prompt));
}

std::string normalize_base_url(std::string_view text) {
  std::string_view url = without_trailing_slashes(trim_white_space(text));
  if (url.ends_with("/v1")) url.remove_suffix(3);
  return std::string(without_trailing_slashes(url));
}

HttpRequest endpoint_request(const EndpointClient& client, HttpMethod method, std::string_view path) {
  HttpRequest request{.method = method, .url = std::string(without_trailing_slashes(client.base_url))};
  request.url += path;
  // Without a key the request carries no Authorization header at all.
  if (client.key) request.headers.push_back({"Authorization", "Bearer " + *client.key});
  return request;
}

std::expected<EndpointAnswer, std::string> ask_endpoint(const HttpAgent& agent, const HttpRequest& request,
                                                        BodyRead read) {
  BoundedBodySink sink(read);
  auto head = agent.stream(request, sink);
  if (head) {
    // The body counts only when this status was to be read and the sink never hit the bound, so a
    // body cut at the limit is never returned as whole.
    const bool whole = reads_body(read, head->status) && !sink.too_long;
    return EndpointAnswer{std::move(*head), whole ? std::optional(std::move(sink.body)) : std::nullopt};
  }
  // The exchange failed after a head arrived: the head still counts as an answer, so its status
  // can be classified, but it has no body.
  if (head.error().head) return EndpointAnswer{std::move(*head.error().head), std::nullopt};
  return std::unexpected(std::move(head.error().text));
}

std::optional<ChatOutcome> outcome_for_failed_status(std::uint16_t status) {
  if (is_success(status)) return std::nullopt;
  if (status == 401 || status == 403) return ChatOutcome::auth_rejected();
  if (status == 429) return ChatOutcome::rate_limited();
  return ChatOutcome::protocol();
}

}  // namespace sprelo
