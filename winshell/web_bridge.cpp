#include "winshell/web_bridge.h"

#include <nlohmann/json.hpp>

#include <format>
#include <utility>

#include "core/text/ascii.h"
#include "core/text/strict_json.h"

namespace sprelo {
namespace {

// Messages from the page: {"kind":"invoke","id":n,"cmd":name,"args":{...}}
// and, under WebView2, {"kind":"file-drop"} with the files beside it.
// Messages to the page: {"kind":"answer","id":n,"ok":bool,"value"|"error":...}
// and {"kind":"event","event":name,"payload":...}.
constexpr std::string_view BRIDGE_SCRIPT = R"js((function () {
  'use strict';
  if (window.sprelo) return;
  var pending = new Map();
  var listeners = new Map();
  var nextId = 1;

  function receive(message) {
    if (!message || typeof message !== 'object') return;
    if (message.kind === 'answer') {
      var call = pending.get(message.id);
      if (!call) return;
      pending.delete(message.id);
      if (message.ok) call.resolve(message.value); else call.reject(message.error);
    } else if (message.kind === 'event') {
      var handlers = listeners.get(message.event);
      if (!handlers) return;
      Array.from(handlers).forEach(function (fn) {
        try { fn(message.payload); } catch (e) { reportError(e); }
      });
    }
  }

  var send;
  var webview = window.chrome && window.chrome.webview;
  if (webview) {
    webview.addEventListener('message', function (e) { receive(e.data); });
    send = function (message) { webview.postMessage(message); };
    var hasFiles = function (e) {
      return !!(e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types, 'Files') >= 0);
    };
    window.addEventListener('dragover', function (e) { if (hasFiles(e)) e.preventDefault(); });
    window.addEventListener('drop', function (e) {
      if (!hasFiles(e)) return;
      e.preventDefault();
      webview.postMessageWithAdditionalObjects({ kind: 'file-drop' }, e.dataTransfer.files);
    });
  } else {
    // A call is posted once the host has taken the one before it: its answer's
    // headers say so, and its value follows when ready. So the host takes the
    // calls in the order they were made, as a web view's messages are. A page
    // that is being left posts what it still has to say at once: it will not
    // be there to post a call whose turn comes later.
    var unposted = [];
    var posting = false;
    var leaving = false;
    var refuse = function (message, e) {
      receive({ kind: 'answer', id: message.id, ok: false, error: String(e && e.message || e) });
    };
    // A call whose arguments are not JSON (a BigInt, a cycle) is refused on
    // its own; the calls after it are still posted.
    var post = function (message) {
      var body;
      try {
        body = JSON.stringify(message);
      } catch (e) {
        refuse(message, e);
        return Promise.resolve();
      }
      var taken = fetch('/__sprelo/call', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: body
      });
      taken.then(function (response) {
        if (!response.ok) throw new Error('refused with HTTP ' + response.status);
        return response.json();
      }).then(receive, function (e) { refuse(message, e); });
      return taken;
    };
    var postNext = function () {
      var message = unposted.shift();
      posting = message !== undefined;
      if (posting) post(message).then(postNext, postNext);
    };
    window.addEventListener('pagehide', function () {
      leaving = true;
      while (unposted.length > 0) post(unposted.shift());
    });
    window.addEventListener('pageshow', function () { leaving = false; });
    send = function (message) {
      if (leaving) {
        post(message);
        return;
      }
      unposted.push(message);
      if (!posting) postNext();
    };
    new EventSource('/__sprelo/events').onmessage = function (e) { receive(JSON.parse(e.data)); };
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      send({ kind: 'invoke', id: id, cmd: String(cmd), args: args === undefined ? {} : args });
    });
  }

  function listen(event, fn) {
    var name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(fn);
    return function () { listeners.get(name).delete(fn); };
  }

  Object.defineProperty(window, 'sprelo', {
    value: Object.freeze({ invoke: invoke, listen: listen }),
    writable: false,
    configurable: false
  });
})();
)js";

// Key order is kept: records such as the settings keep the order of their file.
using Json = nlohmann::ordered_json;

// A JSON value as compact text, or "null" for text that is not JSON.
std::string json_or_null(std::string_view text) {
  return Json::accept(text) ? Json::parse(text).dump() : std::string("null");
}

// The page's message with every array and object nested deeper than the
// arguments' reader takes left out while it is parsed. The parse itself
// keeps no call stack, but what follows it (writing the arguments out again)
// recurses; cut there, the arguments still nest one level deeper than the
// reader takes, so it refuses them with the same fault at the same place as
// any other over-deep arguments.
Json parse_page_message(std::string_view text) {
  // The message is one level, its arguments the next.
  constexpr int deepest_kept = JSON_MAX_DEPTH + 1;
  const auto keep = [](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    return !opens || depth <= deepest_kept;
  };
  return Json::parse(text, keep, false);
}

}  // namespace

std::string_view bridge_script() { return BRIDGE_SCRIPT; }

std::string origin_of(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const std::string scheme = ascii_lower_case(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") return {};
  const std::string_view rest = url.substr(scheme_end + 3);
  // Browsers end the authority of an http(s) address at a backslash too.
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  // Credentials before the host belong to no origin.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  return scheme + "://" + ascii_lower_case(authority);
}

std::string path_of(std::string_view url) {
  std::string_view rest = url;
  if (const std::size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    rest = url.substr(scheme_end + 3);
    const std::size_t path_start = rest.find_first_of("/?#");
    rest = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

std::string file_drop_payload(std::span<const std::string> paths) {
  Json list = Json::array();
  for (const std::string& path : paths) list.push_back(path);
  return Json{{"paths", list}}.dump();
}

BridgeHost::BridgeHost(std::string own_origin, IpcHandler handler, ShellPermits permits)
    : own_origin_(std::move(own_origin)), handler_(std::move(handler)), permits_(std::move(permits)) {}

bool BridgeHost::receive(const std::string& window, std::string_view source, std::string_view message_json,
                         Reply reply, std::span<const std::string> dropped_paths) {
  if (window != MAIN_WINDOW || origin_of(source) != own_origin_) return false;
  const Json message = parse_page_message(message_json);
  if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string()) return false;
  const std::string kind = message["kind"];

  if (kind == "file-drop") {
    const std::string event = event_message(window, FILE_DROP_EVENT, file_drop_payload(dropped_paths));
    if (!event.empty()) reply(event);
    return true;
  }
  if (kind != "invoke" || !message.contains("id") || !message["id"].is_number_unsigned() || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    return false;
  }

  const std::uint64_t id = message["id"];
  const std::string command = message["cmd"];
  const std::string args = message.contains("args") ? message["args"].dump() : std::string("{}");
  auto answer = [reply = std::move(reply), id](bool ok, std::string json_or_error) {
    reply(ok ? std::format(R"({{"kind":"answer","id":{},"ok":true,"value":{}}})", id, json_or_null(json_or_error))
             : std::format(R"({{"kind":"answer","id":{},"ok":false,"error":{}}})", id, Json(json_or_error).dump()));
  };
  if (!handler_(IpcCall{command, args, window}, answer)) answer(false, std::format("Command {} not found", command));
  return true;
}

std::string BridgeHost::event_message(std::string_view window, std::string_view event,
                                      std::string_view payload_json) const {
  if (!permits_(window, "events", "listen")) return {};
  return std::format(R"({{"kind":"event","event":{},"payload":{}}})", Json(std::string(event)).dump(),
                     json_or_null(payload_json));
}

}  // namespace sprelo
