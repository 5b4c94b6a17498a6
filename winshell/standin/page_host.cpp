#include "winshell/standin/page_host.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <format>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "winshell/web_bridge.h"

namespace sprelo {
namespace {

// One page's open event stream: the messages not yet written to it.
struct Stream {
  std::deque<std::string> waiting;
};

// The page with the bridge script inline as the first thing in its head.
std::string with_bridge(std::string page, std::string_view script) {
  const std::size_t head = page.find("<head>");
  const std::size_t at = head == std::string::npos ? 0 : head + 6;
  page.insert(at, std::format("<script>{}</script>", script));
  return page;
}

}  // namespace

struct PageHost::State {
  WebContent content;
  IpcHandler handler;
  // Made once the port, and so the origin, is known.
  std::optional<BridgeHost> bridge;
  std::function<void()> on_stream;
  httplib::Server server;
  std::thread thread;
  std::string origin;
  std::string host;  // the Host header of a request to this host

  std::mutex taking;  // held while a call is handed to the handler

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Stream>> streams;
  bool stopping = false;

  State(WebContent content, IpcHandler handler, std::function<void()> on_stream)
      : content(std::move(content)), handler(std::move(handler)), on_stream(std::move(on_stream)) {}

  void serve_page(const httplib::Request& request, httplib::Response& response) {
    const WebResponse answer = content.serve(path_of(request.target));
    response.status = answer.status;
    std::string body = answer.body;
    if (answer.content_type == "text/html") body = with_bridge(std::move(body), content.bridge_script);
    if (!answer.content_security_policy.empty()) {
      response.set_header("Content-Security-Policy", answer.content_security_policy);
    }
    response.set_content(std::move(body), answer.content_type);
  }

  void answer_call(const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("Origin") != origin) {
      response.status = 403;
      return;
    }
    auto answered = std::make_shared<std::promise<std::string>>();
    std::shared_future<std::string> answer = answered->get_future().share();
    bool taken = false;
    {
      // One call at a time, as the program's UI thread takes them: a sync
      // command has run to its end, an async one has been started, when the
      // next call is taken.
      std::lock_guard one_at_a_time(taking);
      taken = bridge->receive(std::string(MAIN_WINDOW), origin + "/", request.body,
                              [answered](std::string message) { answered->set_value(std::move(message)); });
    }
    if (!taken) {
      response.status = 400;
      return;
    }
    // The headers go at once, telling the page its call was taken; the
    // answer follows when the command gives it.
    response.set_chunked_content_provider("application/json", [answer](std::size_t, httplib::DataSink& sink) {
      const std::string& message = answer.get();
      if (!sink.write(message.data(), message.size())) return false;
      sink.done();
      return true;
    });
  }

  void open_stream(httplib::Response& response) {
    auto stream = std::make_shared<Stream>();
    {
      std::lock_guard lock(mutex);
      streams.push_back(stream);
    }
    if (on_stream) on_stream();
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lock(mutex);
          changed.wait_for(lock, std::chrono::milliseconds(500),
                           [&] { return stopping || !stream->waiting.empty(); });
          if (stopping) return false;
          // A comment line now and then finds out when the page has gone.
          std::string out = stream->waiting.empty() ? ": still here\n\n" : "";
          for (; !stream->waiting.empty(); stream->waiting.pop_front()) out += "data: " + stream->waiting.front() + "\n\n";
          lock.unlock();
          return sink.write(out.data(), out.size());
        },
        [this, stream](bool) {
          std::lock_guard lock(mutex);
          std::erase(streams, stream);
        });
  }
};

PageHost::PageHost(WebContent content, IpcHandler handler, std::function<void()> on_stream)
    : state_(std::make_unique<State>(std::move(content), std::move(handler), std::move(on_stream))) {
  State& state = *state_;
  const int port = state.server.bind_to_any_port("127.0.0.1");
  state.host = std::format("127.0.0.1:{}", port);
  state.origin = "http://" + state.host;
  state.bridge.emplace(state.origin, std::move(state.handler), state.content.permits);
  state.server.set_pre_routing_handler([&state](const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("Host") == state.host) return httplib::Server::HandlerResponse::Unhandled;
    response.status = 403;
    return httplib::Server::HandlerResponse::Handled;
  });
  state.server.Post(std::string(BRIDGE_CALL_PATH),
                    [&state](const httplib::Request& request, httplib::Response& response) {
                      state.answer_call(request, response);
                    });
  state.server.Get(std::string(BRIDGE_EVENTS_PATH),
                   [&state](const httplib::Request&, httplib::Response& response) { state.open_stream(response); });
  state.server.Get(".*", [&state](const httplib::Request& request, httplib::Response& response) {
    state.serve_page(request, response);
  });
  state.thread = std::thread([&state] { state.server.listen_after_bind(); });
  state.server.wait_until_ready();
}

PageHost::~PageHost() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->server.stop();
  state_->thread.join();
}

const std::string& PageHost::origin() const { return state_->origin; }

bool PageHost::emit(std::string_view event, std::string_view json_payload) {
  const std::string message = state_->bridge->event_message(MAIN_WINDOW, event, json_payload);
  if (message.empty()) return false;
  bool taken = false;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& stream : state_->streams) stream->waiting.push_back(message);
    taken = !state_->streams.empty();
  }
  state_->changed.notify_all();
  return taken;
}

}  // namespace sprelo
