#pragma once
// A real HTTP server for tests: cpp-httplib listening on 127.0.0.1 on a port
// the system picks, serving on its own threads from construction until
// destruction, in plain HTTP or over TLS. The routes are set up before it
// starts listening.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdint>
#include <format>
#include <functional>
#include <memory>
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
  using Routes = std::function<void(httplib::Server&)>;

  explicit LoopbackHttpServer(const Routes& routes)
      : LoopbackHttpServer(std::make_unique<httplib::Server>(), "http", routes) {}

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  // Serves HTTPS with this certificate and private key (PEM text). Only
  // where cpp-httplib has OpenSSL: the TLS tests run on Linux alone.
  LoopbackHttpServer(const std::string& certificate_pem, const std::string& key_pem, const Routes& routes)
      : LoopbackHttpServer(std::make_unique<httplib::SSLServer>(httplib::SSLServer::PemMemory{
                               .cert_pem = certificate_pem.data(),
                               .cert_pem_len = certificate_pem.size(),
                               .key_pem = key_pem.data(),
                               .key_pem_len = key_pem.size(),
                               .client_ca_pem = nullptr,
                               .client_ca_pem_len = 0,
                               .private_key_password = nullptr}),
                           "https", routes) {}
#endif

  ~LoopbackHttpServer() {
    server_->stop();
    thread_.join();
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}" (or "https://...") followed by `path`.
  std::string url(std::string_view path = "") const { return std::format("{}://127.0.0.1:{}{}", scheme_, port_, path); }

 private:
  LoopbackHttpServer(std::unique_ptr<httplib::Server> server, std::string_view scheme, const Routes& routes)
      : server_(std::move(server)), scheme_(scheme) {
    EXPECT_TRUE(server_->is_valid()) << "the test server could not be set up";
    routes(*server_);
    const int port = server_->bind_to_any_port("127.0.0.1");
    EXPECT_GT(port, 0) << "no loopback port for the test server";
    port_ = static_cast<std::uint16_t>(port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    server_->wait_until_ready();
  }

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace sprelo::testing
