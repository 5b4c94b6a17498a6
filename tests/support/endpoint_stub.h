#pragma once
// A stand-in for an OpenAI-compatible endpoint, served by cpp-httplib on
// 127.0.0.1: every request, whatever its method and path, gets the answer the
// test set last, and the stub keeps what it received.

#include <httplib.h>

#include <mutex>
#include <string>

#include "tests/support/http_server.h"

namespace sprelo::testing {

class EndpointStub {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    httplib::Headers headers = {};
  };
  struct Received {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    httplib::MultipartFormData form;
  };

  EndpointStub()
      : server_([this](httplib::Server& routes) {
          const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            last_ = {request.method, request.path, request.body, request.headers, request.form};
            ++count_;
            response.status = answer_.status;
            for (const auto& [name, value] : answer_.headers) response.set_header(name, value);
            if (!answer_.body.empty()) response.set_content(answer_.body, "application/json");
          };
          routes.Get(".*", handle);
          routes.Post(".*", handle);
        }) {}

  void answer_with(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  Received last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  std::string url(std::string_view path = "") const { return server_.url(path); }

 private:
  mutable std::mutex mutex_;
  Answer answer_;
  Received last_;
  int count_ = 0;
  LoopbackHttpServer server_;  // last: stops serving before the state above goes
};

}  // namespace sprelo::testing
