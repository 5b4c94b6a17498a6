/*
 * Probes an OpenAI-compatible endpoint with one GET of the models path, turns the HTTP status into
 * a ProbeResult, and turns that into a code word or a translated sentence. probe_endpoint asks
 * with BodyRead::None, so only the status and headers decide the result. A request that fails
 * becomes NoAnswer. A 429 is the only case whose headers are read: its retry-after value goes
 * through retry_after_seconds, which gives a number only for a plain decimal. probe_code and
 * describe_probe_result are plain switches over the kind and share no state.
 */
#include "core/byo/probe.h"

#include <algorithm>
#include <charconv>

#include "core/i18n/strings.h"

namespace sprelo {
namespace {

constexpr std::string_view MODELS_PATH = "/v1/models";

// Accepts tab and the printable ASCII range from space to tilde. Any other byte, such as a control
// character or a byte of UTF-8, makes the whole retry-after value unreadable.
bool is_header_text(char c) { return c == '\t' || (c >= ' ' && c <= '~'); }

}  // namespace

std::string_view probe_code(const ProbeResult& result) {
  switch (result.kind()) {
    case ProbeResult::Kind::Ok: return "ok";
    case ProbeResult::Kind::RejectedKey: return "rejected_key";
    case ProbeResult::Kind::RateLimited: return "rate_limited";
    case ProbeResult::Kind::Answered: return "answered";
    case ProbeResult::Kind::NoAnswer: return "no_answer";
  }
  // Reached only when kind holds a value outside the five enumerators, because every enumerator
  // returns above.
  return "no_answer";
}

ProbeResult probe_endpoint(const EndpointClient& client) {
  const auto answer =
      ask_endpoint(client.agent, endpoint_request(client, HttpMethod::Get, MODELS_PATH), BodyRead::None);
  if (!answer) return ProbeResult::no_answer();
  const std::uint16_t status = answer->head.status;
  // The statuses are tested in this order: 2xx, then 401 or 403, then 429. Anything else, for
  // example 404 or 500, becomes Answered and carries its status.
  if (status >= 200 && status <= 299) return ProbeResult::ok();
  if (status == 401 || status == 403) return ProbeResult::rejected_key();
  if (status == 429) {
    const auto value = answer->head.header("retry-after");
    // A 429 without the header still reports RateLimited, just without seconds. So does a 429
    // whose value is not a plain number, such as an HTTP date.
    return ProbeResult::rate_limited(value ? retry_after_seconds(*value) : std::nullopt);
  }
  return ProbeResult::answered(status);
}

std::optional<std::uint64_t> retry_after_seconds(std::string_view value) {
  // The byte check runs on the untrimmed value, so a bad byte anywhere refuses it, even at the
  // edges.
  if (!std::ranges::all_of(value, is_header_text)) return std::nullopt;
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // Only one plus sign is removed, so "++5" leaves "+5" and then fails the digit check. Example: "
  // +120 " trims to "+120", loses the plus and yields 120.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // from_chars reports result_out_of_range for a value above 2^64-1, for example twenty nines, so
  // such a value gives nothing instead of wrapping. The end check requires every character to have
  // been consumed.
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return seconds;
}

std::string describe_probe_result(const ProbeResult& result) {
  switch (result.kind()) {
    case ProbeResult::Kind::Ok: return translate("endpoint.ok", "answered, and accepted the key");
    case ProbeResult::Kind::RejectedKey:
      return translate("endpoint.rejected_key",
                       "answered, but refused the key; the endpoint is fine and the key is wrong or missing");
    case ProbeResult::Kind::RateLimited:
      // The seconds appear only when the endpoint gave a readable number; otherwise the general
      // rate-limit sentence is used.
      if (const auto seconds = result.retry_after_seconds()) {
        return translate_with("endpoint.rate_limited_for",
                              "answered and the key is good, but this account is rate limited right now; it asks "
                              "for {seconds} seconds",
                              {{"seconds", std::to_string(*seconds)}});
      }
      return translate("endpoint.rate_limited",
                       "answered and the key is good, but this account is rate limited right now; free tiers meter "
                       "per minute");
    case ProbeResult::Kind::Answered:
      return translate_with("endpoint.answered",
                            "answered with HTTP {status}; if that is 404, check whether the base URL needs or already "
                            "has /v1",
                            {{"status", std::to_string(result.status())}});
    case ProbeResult::Kind::NoAnswer:
      return translate("endpoint.no_answer",
                       "nothing answered; check the host, the port, and whether the server is running");
  }
  // Reached only for a kind outside the enumerators, and gives an empty sentence.
  return {};
}

}  // namespace sprelo
