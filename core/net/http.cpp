#include "core/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <format>
#include <memory>

#include "core/net/loopback.h"
#include "core/text/ascii.h"

namespace sprelo {
namespace {

// libcurl's process-wide start-up runs once, on the first request of any
// thread; it is never undone, since requests may run until the process ends.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

std::string_view trim_http_space(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Tab is the one control character a header may hold: HTTP counts it as space.
bool fits_a_header(std::string_view text) {
  return std::ranges::none_of(text, [](char c) { return is_ascii_control(c) && c != '\t'; });
}

bool is_followed_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using UrlHandle = std::shared_ptr<CURLU>;

// One part of a URL as libcurl reads it, or nothing when the URL has none.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string copy(text);
  curl_free(text);
  return copy;
}

// Where a request goes, read by libcurl's own URL parser: the very handle
// that the request is then sent with, so that what is judged here is what
// libcurl connects to.
struct Address {
  UrlHandle handle;
  std::string url;     // as libcurl writes it out, for failure texts
  std::string scheme;  // "http" or "https"
  std::string host;    // without the brackets of an IPv6 address
  std::string port;    // the scheme's default when the URL names none

  bool same_origin(const Address& other) const {
    return equals_ignoring_ascii_case(scheme, other.scheme) && equals_ignoring_ascii_case(host, other.host) &&
           port == other.port;
  }
  bool is_https() const { return equals_ignoring_ascii_case(scheme, "https"); }
};

// The URL `text`, resolved against `base` when given (a redirect's Location
// may be relative). Gives libcurl's complaint when it cannot read the URL.
std::expected<Address, std::string> read_address(std::string_view text, const Address* base) {
  UrlHandle handle(base != nullptr ? curl_url_dup(base->handle.get()) : curl_url(), UrlDeleter{});
  if (!handle) return std::unexpected("out of memory for the URL");
  // A Location is read as libcurl reads one when it follows redirects itself.
  const unsigned flags = base != nullptr ? CURLU_URLENCODE | CURLU_ALLOW_SPACE : 0;
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), flags);
      code != CURLUE_OK) {
    return std::unexpected(std::string(curl_url_strerror(code)));
  }
  auto url = url_part(handle.get(), CURLUPART_URL);
  auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
  auto host = url_part(handle.get(), CURLUPART_HOST);
  auto port = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!url || !scheme || !host || !port) return std::unexpected("the URL has no host");
  if (host->starts_with('[') && host->ends_with(']')) *host = host->substr(1, host->size() - 2);
  return Address{std::move(handle), std::move(*url), std::move(*scheme), std::move(*host), std::move(*port)};
}

// One request of an exchange: the first, or one that follows a redirect.
struct Hop {
  HttpMethod method;
  Address address;
  std::vector<HttpHeader> headers;
  std::string_view body;
};

// What the callbacks learn while one hop runs.
struct HopState {
  HopState(HttpBodySink& receiver, bool stop_at_redirects) : sink(receiver), stop_at_redirects(stop_at_redirects) {}

  HttpBodySink& sink;
  bool stop_at_redirects;
  HttpHead head;               // the head being read, or the last one read
  bool in_head = false;        // between a status line and the blank line after it
  bool head_complete = false;  // a head other than 1xx has been read whole
  std::optional<std::string> redirect;  // the Location that ended the hop at its head
  bool sink_stopped = false;
  std::exception_ptr sink_error;
};

// The end of a head other than 1xx: a redirect to follow ends the hop here,
// unread; any other head is the answer's and goes to the sink.
bool on_head_complete(HopState& hop) {
  hop.head_complete = true;
  if (hop.stop_at_redirects && is_followed_redirect(hop.head.status)) {
    if (const auto location = hop.head.header("Location")) {
      hop.redirect = std::string(*location);
      return false;
    }
  }
  try {
    if (hop.sink.accept_head(hop.head)) return true;
    hop.sink_stopped = true;
  } catch (...) {
    hop.sink_error = std::current_exception();
  }
  return false;
}

// Header lines of every answer of the hop: interim 1xx heads and the final
// answer, each starting with its status line; trailer lines after a chunked
// body come outside any head and are ignored.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* context) {
  auto& hop = *static_cast<HopState*>(context);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    hop.in_head = true;
    hop.head = HttpHead{};
    const auto space = line.find(' ');
    if (space != line.npos && line.size() >= space + 4) {
      std::uint16_t status = 0;
      for (char c : line.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return line.size();
        status = static_cast<std::uint16_t>(status * 10 + (c - '0'));
      }
      hop.head.status = status;
    }
  } else if (!hop.in_head) {
    // A trailer line.
  } else if (trim_http_space(line).empty()) {
    hop.in_head = false;
    // Any other count than the line's size makes libcurl end the transfer.
    if (hop.head.status >= 200 && !on_head_complete(hop)) return 0;
  } else if (const auto colon = line.find(':'); colon != line.npos) {
    hop.head.headers.push_back(
        {std::string(trim_http_space(line.substr(0, colon))), std::string(trim_http_space(line.substr(colon + 1)))});
  }
  return line.size();
}

// Body bytes of the answer, which always come after its head went to the sink.
std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* context) {
  auto& hop = *static_cast<HopState*>(context);
  try {
    if (!hop.sink.accept_body(std::string_view(data, size * count))) {
      hop.sink_stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } catch (...) {
    hop.sink_error = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

// A sink that keeps the whole body.
class CollectingSink final : public HttpBodySink {
 public:
  bool accept_head(const HttpHead&) override { return true; }
  bool accept_body(std::string_view piece) override {
    body.append(piece);
    return true;
  }
  std::string body;
};

HttpFailure no_answer(std::string text) { return {std::move(text), std::nullopt}; }

// How one hop ended: with the answer's head, or at a redirect to follow.
struct HopEnd {
  HttpHead head;
  std::optional<std::string> redirect;
};

// What every hop of an exchange shares.
struct HopSettings {
  std::uint64_t timeout_ms;
  bool stop_at_redirects;
  const std::optional<std::string>& authorities_file;
  const std::optional<std::uint64_t>& range_from;
  const std::optional<std::uint32_t>& stall_seconds;
};

std::expected<HopEnd, HttpFailure> perform(const Hop& hop, const HopSettings& settings, HttpBodySink& sink) {
  const EasyHandle handle(curl_easy_init());
  if (!handle) return std::unexpected(no_answer("the HTTP library could not start"));
  CURL* curl = handle.get();

  HeaderList headers;
  const auto add_header = [&headers](const std::string& line) {
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (longer != nullptr) {
      (void)headers.release();
      headers.reset(longer);
    }
    return longer != nullptr;
  };
  bool headers_built = true;
  for (const auto& header : hop.headers) {
    // libcurl reads "Name:" as "drop this header"; "Name;" sends it empty.
    headers_built &= add_header(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  if (hop.method == HttpMethod::Post) {
    // No "Expect: 100-continue" pause before large bodies, and no form
    // content type that the caller did not ask for.
    headers_built &= add_header("Expect:");
    if (!std::ranges::any_of(hop.headers, [](const HttpHeader& h) { return equals_ignoring_ascii_case(h.name, "Content-Type"); })) {
      headers_built &= add_header("Content-Type:");
    }
  }
  if (!headers_built) return std::unexpected(no_answer("out of memory for the request headers"));

  HopState state(sink, settings.stop_at_redirects);
  char error_text[CURL_ERROR_SIZE] = {};
  const long timeout = static_cast<long>(std::min<std::uint64_t>(settings.timeout_ms, LONG_MAX));
  const std::string range = settings.range_from ? std::format("{}-", *settings.range_from) : std::string();

  bool options_set = curl_easy_setopt(curl, CURLOPT_CURLU, hop.address.handle.get()) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body_piece) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state) == CURLE_OK;
  if (hop.method == HttpMethod::Post) {
    options_set = options_set && curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size())) ==
                      CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, hop.body.data()) == CURLE_OK;
  } else {
    options_set = options_set && curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  }
  // An empty proxy name makes libcurl ignore the proxy variables of the
  // environment: what goes to this machine never passes through a proxy.
  if (is_loopback_host(hop.address.host)) {
    options_set = options_set && curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK;
  }
  if (settings.authorities_file) {
    options_set = options_set && curl_easy_setopt(curl, CURLOPT_CAINFO, settings.authorities_file->c_str()) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (settings.range_from) options_set = options_set && curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str()) == CURLE_OK;
  if (settings.stall_seconds) {
    const long seconds = static_cast<long>(std::max<std::uint32_t>(*settings.stall_seconds, 1));
    options_set = options_set && curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds) == CURLE_OK;
  }
  if (!options_set) return std::unexpected(no_answer("the HTTP library refused the request's settings"));

  const CURLcode result = curl_easy_perform(curl);
  if (state.sink_error) std::rethrow_exception(state.sink_error);
  if (state.redirect) return HopEnd{std::move(state.head), std::move(state.redirect)};
  if (state.sink_stopped || (result == CURLE_OK && state.head_complete)) return HopEnd{std::move(state.head), {}};
  // libcurl lets a connection closed inside a head pass as a complete answer.
  if (result == CURLE_OK) return std::unexpected(no_answer("the connection closed before the answer's head was complete"));

  HttpFailure failure{error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(result)),
                      std::nullopt};
  if (state.head_complete) failure.head = std::move(state.head);
  return std::unexpected(std::move(failure));
}

// The request that follows a redirect of `hop` to `location`, or why it may
// not: the target cannot be read, is not http or https, leaves https for
// http, or leaves the origin of an exchange that began as a POST.
std::expected<Hop, std::string> follow(const HttpRequest& request, const Address& origin, const Hop& hop,
                                       std::uint16_t status, std::string_view location) {
  auto target = read_address(location, &hop.address);
  if (!target) return std::unexpected(std::format("the redirect to \"{}\" cannot be read: {}", location, target.error()));
  if (!equals_ignoring_ascii_case(target->scheme, "http") && !target->is_https()) {
    return std::unexpected(std::format("refused a redirect to {}: only http and https are followed", target->url));
  }
  if (hop.address.is_https() && !target->is_https()) {
    return std::unexpected(std::format("refused a redirect from https to http: {}", target->url));
  }
  const bool at_origin = target->same_origin(origin);
  if (request.method == HttpMethod::Post && !at_origin) {
    return std::unexpected(std::format("refused to follow a POST to another origin: {}", target->url));
  }
  // 307 and 308 ask for the same request again; the others for a GET of the target.
  const bool repeat = status == 307 || status == 308;
  Hop next{.method = repeat ? hop.method : HttpMethod::Get,
           .address = std::move(*target),
           .headers = {},
           .body = repeat ? hop.body : std::string_view()};
  for (const auto& header : request.headers) {
    if (!at_origin && equals_ignoring_ascii_case(header.name, "Authorization")) continue;
    if (next.method != request.method && equals_ignoring_ascii_case(header.name, "Content-Type")) continue;
    next.headers.push_back(header);
  }
  return next;
}

}  // namespace

bool is_http_url(std::string_view url) {
  const auto starts_with = [url](std::string_view prefix) {
    return url.size() >= prefix.size() && equals_ignoring_ascii_case(url.substr(0, prefix.size()), prefix);
  };
  return starts_with("http://") || starts_with("https://");
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto first = read_address(a, nullptr);
  const auto second = read_address(b, nullptr);
  return first && second && first->same_origin(*second);
}

std::optional<std::string_view> HttpHead::header(std::string_view name) const {
  for (const auto& header : headers) {
    if (equals_ignoring_ascii_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

HttpAgent::HttpAgent(std::uint64_t timeout_ms, std::uint32_t max_redirects)
    : timeout_ms_(std::max<std::uint64_t>(timeout_ms, 1)), max_redirects_(max_redirects) {}

std::expected<HttpResponse, HttpFailure> HttpAgent::send(const HttpRequest& request) const {
  CollectingSink sink;
  auto head = stream(request, sink);
  if (!head) return std::unexpected(std::move(head.error()));
  return HttpResponse{std::move(*head), std::move(sink.body)};
}

std::expected<HttpHead, HttpFailure> HttpAgent::stream(const HttpRequest& request, HttpBodySink& sink) const {
  if (!curl_ready()) return std::unexpected(no_answer("the HTTP library could not start"));
  for (const auto& header : request.headers) {
    if (header.name.empty() || !fits_a_header(header.name)) {
      return std::unexpected(no_answer("a header name that is empty or holds a control character cannot be sent"));
    }
    // The name alone: a value may hold a key.
    if (!fits_a_header(header.value)) {
      return std::unexpected(no_answer(std::format("the header \"{}\" cannot be sent", header.name)));
    }
  }
  if (!is_http_url(request.url)) return std::unexpected(no_answer("the URL must start with http:// or https://"));
  auto origin = read_address(request.url, nullptr);
  if (!origin) return std::unexpected(no_answer(std::format("the URL cannot be read: {}", origin.error())));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
  Hop hop{.method = request.method, .address = *origin, .headers = request.headers, .body = request.body};
  for (std::uint32_t followed = 0;; ++followed) {
    // The first request always gets its chance, however short the time-out.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (followed > 0 && left.count() <= 0) {
      return std::unexpected(no_answer("the request timed out while following redirects"));
    }
    const HopSettings settings{.timeout_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(left.count(), 1)),
                               .stop_at_redirects = max_redirects_ > 0,
                               .authorities_file = authorities_file_,
                               .range_from = request.range_from,
                               .stall_seconds = request.stall_seconds};
    auto end = perform(hop, settings, sink);
    if (!end) return std::unexpected(std::move(end.error()));
    if (!end->redirect) return std::move(end->head);
    if (followed == max_redirects_) {
      return std::unexpected(HttpFailure{std::format("more than {} redirects", max_redirects_), std::move(end->head)});
    }
    auto next = follow(request, *origin, hop, end->head.status, *end->redirect);
    if (!next) return std::unexpected(no_answer(std::move(next.error())));
    hop = std::move(*next);
  }
}

}  // namespace sprelo
