#pragma once
// What a web-view host is given to show the program's pages: how a request
// for a path under the program's own origin is answered, the bridge script
// that goes into every page before the page's own scripts, and which shell
// operations a window's pages may use. The application builds it from its
// configuration; the WebView2 host and the test page host serve from it alike.

#include <functional>
#include <string>
#include <string_view>

namespace sprelo {

// One answer to a page's request. The policy is set for HTML pages only.
struct WebResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string content_security_policy;
};

// Whether the pages of a window (by label) may use a shell operation, such
// as area "events", operation "listen".
using ShellPermits = std::function<bool(std::string_view window, std::string_view area, std::string_view operation)>;

struct WebContent {
  // Answers the path of a request (the URL's path, still percent-encoded,
  // without query or fragment).
  std::function<WebResponse(std::string_view path)> serve;
  // Defines the page's global `sprelo` object; see web_bridge.h.
  std::string bridge_script;
  ShellPermits permits;
};

}  // namespace sprelo
