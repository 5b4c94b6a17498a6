#pragma once
// The bridge between the program's pages and the native side, the same for
// every host. One script, injected before each page's own scripts, defines
// the global object `sprelo` with `invoke(name, args)` (a promise of the
// command's JSON result, rejected with its error text) and `listen(event, fn)`
// (fn gets each event's payload; the call gives a function that stops
// listening). Under WebView2 it talks through the web view's message channel;
// elsewhere (the test page host) it posts calls to BRIDGE_CALL_PATH on the
// page's own origin, each once the host has answered the one before it with
// its headers, and reads events from BRIDGE_EVENTS_PATH as server-sent
// events. Files dropped on a WebView2 window arrive as the "file-drop" event
// with {"paths": [...]}.
//
// BridgeHost is the native half: it answers only the "main" window's pages
// at the host's own origin, hands their calls to the IpcHandler and words
// every answer and event as the script expects it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "winshell/web_content.h"
#include "winshell/web_shell.h"

namespace sprelo {

inline constexpr std::string_view BRIDGE_CALL_PATH = "/__sprelo/call";
inline constexpr std::string_view BRIDGE_EVENTS_PATH = "/__sprelo/events";
inline constexpr std::string_view FILE_DROP_EVENT = "file-drop";

// The script that defines the page's `sprelo` object.
std::string_view bridge_script();

// "scheme://host[:port]" of an absolute URL, scheme and host in lower case;
// empty when the text is not an absolute http(s) URL.
std::string origin_of(std::string_view url);

// The path of an absolute URL or of a request target: what comes after the
// authority and before "?" or "#", "/" when there is none.
std::string path_of(std::string_view url);

// The payload of the "file-drop" event.
std::string file_drop_payload(std::span<const std::string> paths);

class BridgeHost {
 public:
  // Sends a message (JSON text) back to the page that posted. Called once
  // per answer, on whatever thread the command answers on.
  using Reply = std::function<void(std::string message)>;

  BridgeHost(std::string own_origin, IpcHandler handler, ShellPermits permits);

  // A message that the page of `window`, whose document is at `source`,
  // posted. Gives false, and does nothing else, when the message is refused:
  // another window, another origin, or not a message of the bridge. Dropped
  // files (WebView2 hands their paths beside the message) become the
  // "file-drop" event to that page.
  bool receive(const std::string& window, std::string_view source, std::string_view message_json, Reply reply,
               std::span<const std::string> dropped_paths = {});

  // The message that carries an event to `window`, or empty when that
  // window's pages may not listen. A payload that is not JSON goes as null.
  std::string event_message(std::string_view window, std::string_view event, std::string_view payload_json) const;

  const std::string& own_origin() const { return own_origin_; }

 private:
  std::string own_origin_;
  IpcHandler handler_;
  ShellPermits permits_;
};

}  // namespace sprelo
