#pragma once
// The program's pages in an ordinary browser, for the page tests and for
// looking at them on Linux: an HTTP server on 127.0.0.1, on a free port,
// that serves the same content as the WebView2 host under its own origin.
// Each HTML page gets the bridge script inline at the top of its head (the
// served policy names the script's digest); the bridge's calls arrive as
// POSTs of its JSON messages at BRIDGE_CALL_PATH and are answered in the
// response, and events go to every page that holds BRIDGE_EVENTS_PATH open
// as server-sent events. Every page counts as the window "main". Requests
// that do not name the host's own address, and calls whose Origin is not the
// host's own, are refused with 403.
//
// As the program's UI thread does, the host takes one call at a time: a sync
// command has run to its end, and an async one has been started, before the
// response's headers go. A page posts its next call only once they have
// come, so its calls are taken in the order it made them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/event_sink.h"
#include "winshell/web_content.h"
#include "winshell/web_shell.h"

namespace sprelo {

class PageHost : public EventSink {
 public:
  // Starts serving; `on_stream` (optional) is told each time a page opens
  // its event stream.
  PageHost(WebContent content, IpcHandler handler, std::function<void()> on_stream = {});
  ~PageHost() override;
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // "http://127.0.0.1:{port}".
  const std::string& origin() const;

  // Sends the event to every open event stream; taken when one is open.
  bool emit(std::string_view event, std::string_view json_payload) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sprelo
