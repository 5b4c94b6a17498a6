#pragma once
// The program's HTTP(S) client: one blocking request per call on the calling
// thread, http and https only, with one overall time-out that is never "no
// limit" and a bounded number of redirects. What the caller sends stays where
// it was sent: a request to this machine never goes through a proxy, a POST
// never leaves its origin, and nothing follows a redirect from https to http.
// Error statuses (4xx, 5xx) are ordinary answers for the caller to judge; a
// failure says whether the answer's head had arrived before the exchange broke.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sprelo {

struct HttpHeader {
  std::string name;
  std::string value;

  bool operator==(const HttpHeader&) const = default;
};

enum class HttpMethod : std::uint8_t { Get, Post };

// True when the URL starts with "http://" or "https://", in any ASCII case.
// Nothing else is sent: libcurl would guess http for a URL without a scheme
// and send a key meant for https in clear text.
bool is_http_url(std::string_view url);

// True when libcurl reads both URLs and they name the same origin, the way
// the client judges a redirect: the scheme and the host alike in any ASCII
// case, and the same port, a URL naming none standing for its scheme's own
// (80 for http, 443 for https). Paths play no part; a URL libcurl cannot read
// shares no origin.
bool same_origin(std::string_view a, std::string_view b);

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url{};  // is_http_url; any other is refused before a connection
  // Sent as given, in order. Besides these only what the protocol itself needs
  // goes out (Host, Content-Length, Accept, Range below). An empty name, or a
  // name or value holding a control character (U+0000..U+001F but tab, or
  // U+007F), is refused before anything is sent.
  std::vector<HttpHeader> headers{};
  std::string body{};  // sent with Post, also when empty
  // Asks for the body from this byte offset on ("Range: bytes={}-"). The server
  // may still answer 200 with the whole body; the caller reads the status.
  std::optional<std::uint64_t> range_from{};
  // Fails the exchange once the answer has come at less than one byte a
  // second for this many seconds (0 counts as 1). libcurl measures the speed
  // over its last few seconds, so after a burst of bytes the failure may come
  // up to five seconds later. None: only the agent's time-out applies.
  std::optional<std::uint32_t> stall_seconds{};
};

// The status and header lines of the answer (the last one, after redirects).
struct HttpHead {
  std::uint16_t status = 0;
  // In arrival order; values without the white space around them.
  std::vector<HttpHeader> headers;

  // The value of the first header with this name, compared without regard to
  // ASCII case, or nothing when the answer has none.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpResponse {
  HttpHead head;
  std::string body;
};

// Why an exchange ended without a whole answer. `head` is present when an
// answer's head had arrived and the exchange then broke: its body dropped,
// timed out or was cut short, or it was one redirect more than the limit. It
// is absent when no answer came at all: refused connection, unknown host, TLS
// failure, time-out or dropped connection before the head, a redirect whose
// target did not answer or may not be followed, a URL or header that cannot
// be sent.
struct HttpFailure {
  // The client's English description, for the log; a refused redirect names
  // its target. Never holds a header value.
  std::string text;
  std::optional<HttpHead> head;
};

// Receives an answer as it arrives. The two calls run on the requesting thread.
class HttpBodySink {
 public:
  virtual ~HttpBodySink() = default;
  // Once per exchange, when the head of the answer has arrived and before any
  // of its body (an answer without a body still gets this call). Returning
  // false reads no body and ends the exchange there, without a failure.
  virtual bool accept_head(const HttpHead& head) = 0;
  // The next piece of the body. Returning false stops the transfer there,
  // without a failure: this is how a download is cancelled.
  virtual bool accept_body(std::string_view piece) = 0;
};

// How requests are made. A plain value, cheap to copy and safe to use from
// several threads at once: every request opens its own connection.
//
// Proxies: a request whose host is this machine (is_loopback_host) always
// goes direct; any other may go through a proxy that the environment names
// (http_proxy, https_proxy, all_proxy, no_proxy). The choice is made for each
// request and each redirect it follows.
//
// Redirects (301, 302, 303, 307 and 308 with a Location) are followed by the
// client itself, each hop its own request: 307 and 308 repeat the method and
// body, the others continue as a GET without a body. An exchange that began
// as a POST follows only within its origin (scheme, host and port); no
// exchange follows from https to http. A redirect it may not follow ends the
// exchange without an answer, the target named in the failure's text. The
// "Authorization" header goes only to the request's own origin.
class HttpAgent {
 public:
  // `timeout_ms` bounds each request as a whole: connecting, sending and
  // receiving, over all its redirects. A zero time-out counts as one
  // millisecond. At most `max_redirects` redirects are followed (0: none, the
  // redirect is the answer).
  HttpAgent(std::uint64_t timeout_ms, std::uint32_t max_redirects);

  std::uint64_t timeout_ms() const { return timeout_ms_; }
  std::uint32_t max_redirects() const { return max_redirects_; }

  // Trusts the certificate authorities of this PEM file instead of the
  // system's. Only tests call it, with an authority they made themselves.
  void trust_only_authorities_in(std::string pem_file) { authorities_file_ = std::move(pem_file); }

  // Sends the request and reads the whole answer into memory.
  std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request) const;

  // Sends the request and hands the answer to `sink` as it arrives. Gives the
  // answer's head when the exchange ended normally or the sink ended it.
  // An exception thrown by the sink ends the exchange and is rethrown here.
  std::expected<HttpHead, HttpFailure> stream(const HttpRequest& request, HttpBodySink& sink) const;

 private:
  std::uint64_t timeout_ms_;
  std::uint32_t max_redirects_;
  std::optional<std::string> authorities_file_;
};

}  // namespace sprelo
