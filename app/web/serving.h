#pragma once
// How the shell answers a page's request: the asset lookup with its
// fall-backs, the content type of each kind of file, and, for an HTML page, a
// style nonce drawn afresh for every load, written into the page and named in
// the policy sent with it together with the digests of the shell's scripts.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/web/app_config.h"
#include "app/web/assets.h"
#include "winshell/web_content.h"

namespace sprelo {

// The value of the nonce attribute on each page's style element, replaced
// by the drawn nonce when the page is served.
inline constexpr std::string_view STYLE_NONCE_PLACEHOLDER = "SPRELO_STYLE_NONCE";

struct FoundAsset {
  std::string key;  // without the leading "/"
  std::string bytes;
};

enum class AssetMiss {
  NotFound,
  // ".." as a path segment, an encoded "/" or "\", a bad escape.
  Refused,
};

// The asset for a request path: one trailing "/" dropped, percent-escapes
// decoded, "" meaning "index.html", one leading "/" dropped; then the path
// itself, with ".html" appended, followed by "/index.html", and last
// "index.html" are tried in that order.
std::expected<FoundAsset, AssetMiss> find_asset(const AssetTable& assets, std::string_view request_path);

// The content type of an asset by its name's extension.
std::string_view content_type_of(std::string_view key);

// 128 random bits as 32 hex digits.
std::string draw_style_nonce();

// The configured policy with "'nonce-…'" added to style-src and the digests
// added to script-src.
std::string served_policy(std::string_view configured, std::string_view nonce, std::span<const std::string> digests);

// The whole answer to a request: 200 with the asset, 404 when nothing
// matches, 400 for a refused path.
WebResponse serve_request(const AppContext& context, std::string_view request_path);

// What the web-view hosts are given; `context` must outlive it.
WebContent web_content(const AppContext& context);

}  // namespace sprelo
