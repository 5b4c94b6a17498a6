#pragma once
// An HTTP server made of plain sockets on 127.0.0.1, for what no well-behaved
// server does: connections dropped before or during an answer, answers that
// stall, heads cut short. Connections are taken one at a time on the server's
// thread; the test's script decides what each one gets, and every request
// read is kept byte for byte. Plain BSD sockets, or Winsock on Windows.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <format>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sprelo::testing {

#ifdef _WIN32
using RawSocket = SOCKET;
inline constexpr RawSocket NO_SOCKET = INVALID_SOCKET;
using RawPoll = WSAPOLLFD;
inline int poll_sockets(RawPoll* sockets, int count, int ms) {
  return ::WSAPoll(sockets, static_cast<ULONG>(count), ms);
}
inline void close_socket(RawSocket socket) { ::closesocket(socket); }
inline constexpr int SEND_FLAGS = 0;
#else
using RawSocket = int;
inline constexpr RawSocket NO_SOCKET = -1;
using RawPoll = pollfd;
inline int poll_sockets(RawPoll* sockets, int count, int ms) { return ::poll(sockets, static_cast<nfds_t>(count), ms); }
inline void close_socket(RawSocket socket) { ::close(socket); }
inline constexpr int SEND_FLAGS = MSG_NOSIGNAL;  // a hung-up client gives an error, not SIGPIPE
#endif

// Waits up to `ms` (forever when negative) for the socket to be ready for
// `events`: POLLIN for bytes, a connection or a hang-up, POLLOUT for room to
// send. Looks at `stopping` every 50 ms. False on time-out or stop.
inline bool wait_ready(RawSocket socket, short events, const std::atomic<bool>& stopping, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (ms >= 0 && left.count() <= 0) return false;
    RawPoll polled{};
    polled.fd = socket;
    polled.events = events;
    const int step = ms < 0 ? 50 : static_cast<int>(std::min<std::int64_t>(left.count(), 50));
    const int ready = poll_sockets(&polled, 1, step);
    if (ready < 0) return false;
    if (ready > 0) return true;
  }
  return false;
}

inline bool wait_readable(RawSocket socket, const std::atomic<bool>& stopping, int ms) {
  return wait_ready(socket, POLLIN, stopping, ms);
}

// One accepted connection, handed to the script.
class RawConnection {
 public:
  RawConnection(RawSocket socket, const std::atomic<bool>& stopping, std::function<void(const std::string&)> record)
      : socket_(socket), stopping_(stopping), record_(std::move(record)) {}

  // The request as received: its head and, when it has a Content-Length, its
  // body. Empty when the client hung up first.
  std::string read_request() {
    std::string request;
    std::size_t head_end;
    while ((head_end = request.find("\r\n\r\n")) == request.npos) {
      if (!receive_into(request)) return request;
    }
    const std::size_t wanted = head_end + 4 + content_length(std::string_view(request).substr(0, head_end));
    while (request.size() < wanted) {
      if (!receive_into(request)) break;
    }
    record_(request);
    return request;
  }

  // Gives whether all of it went out (false once the client has hung up or
  // has taken nothing for ten seconds). Sent in pieces that fit, so a client
  // that stops reading never blocks the server.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      if (!wait_ready(socket_, POLLOUT, stopping_, 10000)) return false;
      const std::size_t piece = std::min<std::size_t>(bytes.size(), 16384);
      const auto sent = ::send(socket_, bytes.data(), static_cast<int>(piece), SEND_FLAGS);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Sends nothing more until the client hangs up, the server stops or
  // `limit` passes: a stalled answer for the client's time-out to end.
  // Gives whether the client hung up.
  bool stall(std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char ignored[16384];
    while (std::chrono::steady_clock::now() < deadline) {
      if (!wait_readable(socket_, stopping_, 100)) continue;
      if (stopping_) return false;
      // Readable: the read does not block, and gives nothing once the client hung up.
      if (::recv(socket_, ignored, sizeof ignored, 0) <= 0) return true;
    }
    return false;
  }

 private:
  static std::size_t content_length(std::string_view head) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != head.npos) {
      at += 2;
      const std::string_view name = "content-length:";
      if (head.size() - at < name.size()) break;
      bool match = true;
      for (std::size_t i = 0; i < name.size(); ++i) {
        match = match && std::tolower(static_cast<unsigned char>(head[at + i])) == name[i];
      }
      if (match) return std::stoul(std::string(head.substr(at + name.size(), head.find("\r\n", at) - at - name.size())));
    }
    return 0;
  }

  // Appends what arrives within ten seconds; false on a hang-up, a time-out or a stop.
  bool receive_into(std::string& out) {
    char buffer[16384];
    if (!wait_readable(socket_, stopping_, 10000)) return false;
    const auto got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    out.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  RawSocket socket_;
  const std::atomic<bool>& stopping_;
  std::function<void(const std::string&)> record_;
};

class RawHttpServer {
 public:
  using Script = std::function<void(RawConnection&)>;

  // Each accepted connection runs `script` and is closed when it returns.
  explicit RawHttpServer(Script script) : script_(std::move(script)) {
#ifdef _WIN32
    WSADATA data{};
    EXPECT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0) << "Winsock did not start";
#endif
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool listening = listener_ != NO_SOCKET &&
                           ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           ::listen(listener_, 8) == 0 &&
                           ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    EXPECT_TRUE(listening) << "the raw test server could not listen";
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawHttpServer() {
    stopping_ = true;
    thread_.join();
    close_socket(listener_);
#ifdef _WIN32
    ::WSACleanup();
#endif
  }
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path = "") const { return std::format("http://127.0.0.1:{}{}", port_, path); }

  // Each request read by a script so far, in order.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (wait_readable(listener_, stopping_, -1)) {
      const RawSocket connection = ::accept(listener_, nullptr, nullptr);
      if (connection == NO_SOCKET) continue;
      RawConnection raw(connection, stopping_, [this](const std::string& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      });
      script_(raw);
      close_socket(connection);
    }
  }

  Script script_;
  RawSocket listener_ = NO_SOCKET;
  std::atomic<bool> stopping_ = false;
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace sprelo::testing
