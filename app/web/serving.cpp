/*
 * Answers a web view's request path: find_asset cleans and checks the path, then tries its
 * fall-backs in the asset table, and content_type_of picks the type. For HTML, serve_request draws
 * a nonce, writes it over each placeholder in the page and builds the matching policy with
 * served_policy. web_content wraps serve_request and permits as callbacks that hold a reference to
 * the context.
 */
#include "app/web/serving.h"

#include <array>
#include <format>
#include <random>

namespace sprelo {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded path, or none for a bad escape or one that encodes a path
// separator (which would let a name reach past its folder unseen).
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' with fewer than two characters after it is a bad escape. Example: "a%2" gives low = -1
    // and so none, while "a%20b" decodes to "a b".
    const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    const char decoded = static_cast<char>(high * 16 + low);
    // Encoded separators are refused outright, because the decoded text is later split on '/' as
    // if every slash were literal.
    if (decoded == '/' || decoded == '\\') return std::nullopt;
    out += decoded;
    i += 2;
  }
  return out;
}

// Walks the '/'-separated segments, empty ones included, with the last running to the end. It is
// true only for a segment exactly "..". Example: "docs/../x" and ".." are true, while "a..b" and
// "..." are false.
bool has_parent_segment(std::string_view path) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    if (path.substr(start, end - start) == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

}  // namespace

std::expected<FoundAsset, AssetMiss> find_asset(const AssetTable& assets, std::string_view request_path) {
  // Only one trailing '/' is dropped. Example: "guide/" then tries "guide", "guide.html" and
  // "guide/index.html".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::optional<std::string> path = percent_decode(request_path);
  // Backslashes and NUL bytes are refused whether they were literal or decoded.
  if (!path || has_parent_segment(*path) || path->find('\\') != std::string::npos ||
      path->find('\0') != std::string::npos) {
    return std::unexpected(AssetMiss::Refused);
  }
  // An empty path, which includes "/" alone after the trim, means the main page.
  if (path->empty()) {
    *path = "index.html";
  } else if (path->starts_with('/')) {
    path->erase(0, 1);
  }
  // Because the last candidate is index.html, any path that is not refused still gets the main
  // page. NotFound happens only when index.html itself is absent.
  for (const std::string& key : {*path, *path + ".html", *path + "/index.html", std::string("index.html")}) {
    // The key returned is the candidate that matched. Example: "guide" found as "guide.html" is
    // typed text/html.
    if (std::optional<std::string> bytes = assets.exact(key)) return FoundAsset{key, std::move(*bytes)};
  }
  return std::unexpected(AssetMiss::NotFound);
}

// The first suffix in table order wins; ".json" does not match ".js" because ends_with needs the
// whole suffix. A key with no listed extension gets octet-stream.
std::string_view content_type_of(std::string_view key) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 5> TYPES = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".json", "application/json"},
      {".txt", "text/plain"},
      {".woff2", "font/woff2"},
  }};
  for (const auto& [extension, type] : TYPES) {
    if (key.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

std::string draw_style_nonce() {
  std::random_device random;
  std::string nonce;
  // Each draw is cast to 32 bits and zero-padded to eight lowercase hex digits, so the nonce
  // always has the same length.
  for (int i = 0; i < 4; ++i) nonce += std::format("{:08x}", static_cast<std::uint32_t>(random()));
  return nonce;
}

// Splits at ';' and keeps each directive's own spacing. Additions go only to a directive whose
// name, after leading spaces, starts with "style-src " or "script-src ". Example: " script-src
// 'self'" with digest D becomes " script-src 'self' D".
std::string served_policy(std::string_view configured, std::string_view nonce, std::span<const std::string> digests) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = configured.find(';', start);
    std::string directive(configured.substr(start, end - start));
    const std::size_t name_start = directive.find_first_not_of(' ');
    const std::string name = directive.substr(name_start == std::string::npos ? 0 : name_start);
    if (name.starts_with("style-src ")) directive += std::format(" 'nonce-{}'", nonce);
    if (name.starts_with("script-src ")) {
      for (const std::string& digest : digests) directive += " " + digest;
    }
    out += directive;
    if (end == std::string_view::npos) return out;
    out += ';';
    start = end + 1;
  }
}

WebResponse serve_request(const AppContext& context, std::string_view request_path) {
  std::expected<FoundAsset, AssetMiss> found = find_asset(context.assets, request_path);
  if (!found) {
    WebResponse refusal;
    // Refusals carry no body, only a status and a plain-text type.
    refusal.status = found.error() == AssetMiss::Refused ? 400 : 404;
    refusal.content_type = "text/plain";
    return refusal;
  }
  WebResponse response;
  response.content_type = content_type_of(found->key);
  response.body = std::move(found->bytes);
  // Only HTML pages get a nonce and a policy; other responses leave content_security_policy at its
  // default.
  if (response.content_type == "text/html") {
    const std::string nonce = draw_style_nonce();
    for (std::size_t at = response.body.find(STYLE_NONCE_PLACEHOLDER); at != std::string::npos;
         at = response.body.find(STYLE_NONCE_PLACEHOLDER, at + nonce.size())) {
      response.body.replace(at, STYLE_NONCE_PLACEHOLDER.size(), nonce);
    }
    response.content_security_policy = served_policy(context.security_policy, nonce, context.script_digests);
  }
  return response;
}

// Both lambdas capture the context by reference, which is why the context must outlive the
// returned value.
WebContent web_content(const AppContext& context) {
  return WebContent{
      .serve = [&context](std::string_view path) { return serve_request(context, path); },
      .bridge_script = context.bridge_script,
      .permits = [&context](std::string_view window, std::string_view area,
                            std::string_view operation) { return permits(context.capability, window, area, operation); },
  };
}

}  // namespace sprelo
