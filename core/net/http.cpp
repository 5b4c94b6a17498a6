#include "core/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <format>
#include <memory>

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

bool breaks_a_line(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// What the callbacks learn while one exchange runs.
struct Exchange {
  explicit Exchange(HttpBodySink& receiver) : sink(receiver) {}

  HttpBodySink& sink;
  HttpHead head;           // the head being read, or the last one read
  bool in_head = false;    // between a status line and the blank line after it
  std::uint64_t heads = 0;  // complete heads other than 1xx, redirects included
  bool head_delivered = false;
  bool sink_stopped = false;
  std::exception_ptr sink_error;

  bool deliver_head() {
    head_delivered = true;
    return sink.accept_head(head);
  }
};

// Header lines of every answer of the exchange: interim 1xx heads, followed
// redirects and the final answer, each starting with its status line; trailer
// lines after a chunked body come outside any head and are ignored.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    exchange.in_head = true;
    exchange.head = HttpHead{};
    const auto space = line.find(' ');
    if (space != line.npos && line.size() >= space + 4) {
      std::uint16_t status = 0;
      for (char c : line.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return line.size();
        status = static_cast<std::uint16_t>(status * 10 + (c - '0'));
      }
      exchange.head.status = status;
    }
  } else if (!exchange.in_head) {
    // A trailer line.
  } else if (trim_http_space(line).empty()) {
    exchange.in_head = false;
    if (exchange.head.status >= 200) ++exchange.heads;
  } else if (const auto colon = line.find(':'); colon != line.npos) {
    exchange.head.headers.push_back(
        {std::string(trim_http_space(line.substr(0, colon))), std::string(trim_http_space(line.substr(colon + 1)))});
  }
  return line.size();
}

// Body bytes of the final answer only: libcurl skips the bodies of the
// redirects it follows, so the first call also marks the head as final.
std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  try {
    if (!exchange.head_delivered && !exchange.deliver_head()) {
      exchange.sink_stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
    if (!exchange.sink.accept_body(std::string_view(data, size * count))) {
      exchange.sink_stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } catch (...) {
    exchange.sink_error = std::current_exception();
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

}  // namespace

std::optional<std::string_view> HttpHead::header(std::string_view name) const {
  for (const auto& header : headers) {
    if (equals_ignoring_ascii_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

HttpAgent::HttpAgent(std::uint64_t timeout_ms, std::uint32_t max_redirects, HttpProxy proxy)
    : timeout_ms_(std::max<std::uint64_t>(timeout_ms, 1)), max_redirects_(max_redirects), proxy_(proxy) {}

std::expected<HttpResponse, HttpFailure> HttpAgent::send(const HttpRequest& request) const {
  CollectingSink sink;
  auto head = stream(request, sink);
  if (!head) return std::unexpected(std::move(head.error()));
  return HttpResponse{std::move(*head), std::move(sink.body)};
}

std::expected<HttpHead, HttpFailure> HttpAgent::stream(const HttpRequest& request, HttpBodySink& sink) const {
  if (!curl_ready()) return std::unexpected(no_answer("the HTTP library could not start"));
  for (const auto& header : request.headers) {
    if (header.name.empty() || breaks_a_line(header.name) || breaks_a_line(header.value)) {
      return std::unexpected(no_answer(std::format("the header \"{}\" cannot be sent", header.name)));
    }
  }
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
  for (const auto& header : request.headers) {
    // libcurl reads "Name:" as "drop this header"; "Name;" sends it empty.
    headers_built &= add_header(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  if (request.method == HttpMethod::Post) {
    // No "Expect: 100-continue" pause before large bodies, and no form
    // content type that the caller did not ask for.
    headers_built &= add_header("Expect:");
    if (!std::ranges::any_of(request.headers, [](const HttpHeader& h) { return equals_ignoring_ascii_case(h.name, "Content-Type"); })) {
      headers_built &= add_header("Content-Type:");
    }
  }
  if (!headers_built) return std::unexpected(no_answer("out of memory for the request headers"));

  Exchange exchange(sink);
  char error_text[CURL_ERROR_SIZE] = {};
  const long timeout = static_cast<long>(std::min<std::uint64_t>(timeout_ms_, LONG_MAX));
  const std::string range = request.range_from ? std::format("{}-", *request.range_from) : std::string();

  bool options_set = curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, max_redirects_ > 0 ? 1L : 0L) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(max_redirects_)) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body_piece) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange) == CURLE_OK;
  if (request.method == HttpMethod::Post) {
    options_set = options_set && curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                   static_cast<curl_off_t>(request.body.size())) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
  } else {
    options_set = options_set && curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  }
  // An empty proxy name makes libcurl ignore the proxy variables of the environment.
  if (proxy_ == HttpProxy::Direct) {
    options_set = options_set && curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK;
  }
  if (request.range_from) options_set = options_set && curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str()) == CURLE_OK;
  if (request.stall_seconds) {
    const long seconds = static_cast<long>(std::max<std::uint32_t>(*request.stall_seconds, 1));
    options_set = options_set && curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds) == CURLE_OK;
  }
  if (!options_set) return std::unexpected(no_answer("the HTTP library refused the request's settings"));

  const CURLcode result = curl_easy_perform(curl);
  if (exchange.sink_error) std::rethrow_exception(exchange.sink_error);
  // The final answer's head has arrived when more heads are complete than
  // redirects were followed; otherwise the last complete head was a redirect
  // whose target never answered, or the connection closed inside a head
  // (which libcurl lets pass as a complete answer).
  long followed = 0;
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &followed) != CURLE_OK) followed = 0;
  const bool head_arrived = exchange.heads > static_cast<std::uint64_t>(followed);
  if (result == CURLE_OK && head_arrived) {
    if (!exchange.head_delivered) exchange.deliver_head();
    return std::move(exchange.head);
  }
  if (result == CURLE_WRITE_ERROR && exchange.sink_stopped) return std::move(exchange.head);
  if (result == CURLE_OK) return std::unexpected(no_answer("the connection closed before the answer's head was complete"));

  HttpFailure failure{error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(result)),
                      std::nullopt};
  if (head_arrived) failure.head = std::move(exchange.head);
  return std::unexpected(std::move(failure));
}

}  // namespace sprelo
