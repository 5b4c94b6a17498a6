#pragma once
// An HTTP server made of plain sockets on 127.0.0.1, for what no well-behaved
// server does: connections dropped before or during an answer, answers that
// stall, heads cut short. Connections are taken one at a time on the server's
// thread; the test's script decides what each one gets, and every request
// read is kept byte for byte.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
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

// One accepted connection, handed to the script.
class RawConnection {
 public:
  RawConnection(int socket, int stop_signal, std::function<void(const std::string&)> record)
      : socket_(socket), stop_signal_(stop_signal), record_(std::move(record)) {}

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

  // Gives whether all of it went out (false once the client has hung up).
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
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
      if (!wait_readable(100)) return false;
      const ssize_t got = ::recv(socket_, ignored, sizeof ignored, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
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

  // Waits up to `ms` for bytes or a hang-up; false when the server stops.
  bool wait_readable(int ms) {
    pollfd fds[] = {{socket_, POLLIN, 0}, {stop_signal_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, ms);
    return ready >= 0 && (fds[1].revents & POLLIN) == 0;
  }

  bool receive_into(std::string& out) {
    char buffer[16384];
    while (true) {
      if (!wait_readable(10000)) return false;
      const ssize_t got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        out.append(buffer, static_cast<std::size_t>(got));
        return true;
      }
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    }
  }

  int socket_;
  int stop_signal_;
  std::function<void(const std::string&)> record_;
};

class RawHttpServer {
 public:
  using Script = std::function<void(RawConnection&)>;

  // Each accepted connection runs `script` and is closed when it returns.
  explicit RawHttpServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool listening = listener_ >= 0 && ::pipe(stop_pipe_) == 0 &&
                           ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           ::listen(listener_, 8) == 0 &&
                           ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    EXPECT_TRUE(listening) << "the raw test server could not listen";
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawHttpServer() {
    (void)::write(stop_pipe_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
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
    while (true) {
      pollfd fds[] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      RawConnection raw(connection, stop_pipe_[0], [this](const std::string& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      });
      script_(raw);
      ::close(connection);
    }
  }

  Script script_;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace sprelo::testing
