#pragma once
// A real HTTP server for tests: cpp-httplib listening on 127.0.0.1 on a port
// the system picks, serving on its own threads from construction until
// destruction. The routes are set up before it starts listening.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdint>
#include <format>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace sprelo::testing {

// The value of the first header with this name (any case), or nothing.
inline std::optional<std::string> header_value(const httplib::Headers& headers, const std::string& name) {
  const auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    const int port = server_.bind_to_any_port("127.0.0.1");
    EXPECT_GT(port, 0) << "no loopback port for the test server";
    port_ = static_cast<std::uint16_t>(port);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    server_.wait_until_ready();
  }
  ~LoopbackHttpServer() {
    server_.stop();
    thread_.join();
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}" followed by `path`.
  std::string url(std::string_view path = "") const { return std::format("http://127.0.0.1:{}{}", port_, path); }

 private:
  httplib::Server server_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace sprelo::testing
