#include "core/net/http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <format>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/environment.h"
#include "tests/support/http_server.h"
#include "tests/support/raw_http_server.h"

namespace sprelo {
namespace {

using testing::EnvironmentValue;
using testing::header_value;
using testing::LoopbackHttpServer;
using testing::RawConnection;
using testing::RawHttpServer;

constexpr std::uint64_t SHORT_TIMEOUT_MS = 300;

// What a test server saw of the last request.
struct SeenRequest {
  std::mutex mutex;
  std::string method;
  std::string body;
  httplib::Headers headers;
  int count = 0;

  void keep(const httplib::Request& request) {
    std::lock_guard lock(mutex);
    method = request.method;
    body = request.body;
    headers = request.headers;
    ++count;
  }
};

// A port on which nothing listens any more.
std::uint16_t closed_port() {
  RawHttpServer server([](RawConnection&) {});
  return server.port();
}

// Keeps what the agent streams, and can end the exchange at the head or after
// the first piece of the body.
class RecordingSink final : public HttpBodySink {
 public:
  enum class Stop { Never, AtHead, AfterFirstPiece, ThrowAtBody };
  explicit RecordingSink(Stop stop = Stop::Never) : stop_(stop) {}

  bool accept_head(const HttpHead& head) override {
    ++heads;
    status = head.status;
    return stop_ != Stop::AtHead;
  }
  bool accept_body(std::string_view piece) override {
    if (heads == 0) body_before_head = true;
    if (stop_ == Stop::ThrowAtBody) throw std::runtime_error("the disk is full");
    body.append(piece);
    ++pieces;
    return stop_ != Stop::AfterFirstPiece;
  }

  int heads = 0;
  std::uint16_t status = 0;
  std::string body;
  int pieces = 0;
  bool body_before_head = false;

 private:
  Stop stop_;
};

TEST(HttpAgent, SendsTheRequestAsGivenAndReadsTheWholeAnswer) {
  SeenRequest seen;
  LoopbackHttpServer server([&](httplib::Server& routes) {
    routes.Post("/echo", [&](const httplib::Request& request, httplib::Response& response) {
      seen.keep(request);
      response.status = 201;
      response.set_header("X-Reply", "yes");
      response.set_content("done", "text/plain");
    });
  });
  const HttpAgent agent(5000, 10);

  auto answer = agent.send({.method = HttpMethod::Post,
                            .url = server.url("/echo"),
                            .headers = {{"X-One", "1"}, {"X-Empty", ""}, {"Content-Type", "application/json"}},
                            .body = R"({"a":1})"});
  ASSERT_TRUE(answer.has_value()) << answer.error().text;
  EXPECT_EQ(answer->head.status, 201);
  EXPECT_EQ(answer->head.header("x-REPLY"), "yes");
  EXPECT_EQ(answer->head.header("X-Absent"), std::nullopt);
  EXPECT_EQ(answer->body, "done");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, R"({"a":1})");
  EXPECT_EQ(header_value(seen.headers, "X-One"), "1");
  EXPECT_EQ(header_value(seen.headers, "X-Empty"), "");
  EXPECT_EQ(header_value(seen.headers, "content-type"), "application/json");
  EXPECT_FALSE(seen.headers.contains("Expect"));
  EXPECT_FALSE(seen.headers.contains("Range"));

  // A body the caller gave no type goes out without one.
  answer = agent.send({.method = HttpMethod::Post, .url = server.url("/echo"), .body = "plain"});
  ASSERT_TRUE(answer.has_value()) << answer.error().text;
  EXPECT_EQ(seen.body, "plain");
  EXPECT_FALSE(seen.headers.contains("Content-Type"));
}

TEST(HttpAgent, DeliversErrorStatusesAsAnswers) {
  LoopbackHttpServer server([](httplib::Server& routes) {
    routes.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      response.status = std::stoi(request.matches[1]);
      response.set_content("because", "text/plain");
    });
  });
  const HttpAgent agent(5000, 10);
  for (int status : {400, 401, 404, 429, 500, 503}) {
    auto answer = agent.send({.url = server.url(std::format("/status/{}", status))});
    ASSERT_TRUE(answer.has_value()) << status << ": " << answer.error().text;
    EXPECT_EQ(answer->head.status, status);
    EXPECT_EQ(answer->body, "because") << status;
  }
}

TEST(HttpAgent, RefusesRequestsItMustNotSendBeforeAnyConnection) {
  SeenRequest seen;
  LoopbackHttpServer server([&](httplib::Server& routes) {
    routes.Get("/", [&](const httplib::Request& request, httplib::Response&) { seen.keep(request); });
  });
  const std::string port = std::to_string(server.port());
  const struct {
    const char* what;
    HttpRequest request;
    bool sent;
  } cases[] = {
      {"line feed in a value", {.url = server.url("/"), .headers = {{"Authorization", "Bearer sk-secret\nX-Evil: 1"}}}, false},
      {"carriage return in a value", {.url = server.url("/"), .headers = {{"Authorization", "Bearer sk-secret\r"}}}, false},
      {"NUL in a value", {.url = server.url("/"), .headers = {{"Authorization", std::string("sk-secret\0x", 11)}}}, false},
      {"U+0001 in a value", {.url = server.url("/"), .headers = {{"Authorization", "Bearer sk-\x01secret"}}}, false},
      {"U+001F in a value", {.url = server.url("/"), .headers = {{"Authorization", "Bearer sk-secret\x1f"}}}, false},
      {"U+007F in a value", {.url = server.url("/"), .headers = {{"Authorization", "Bearer sk-\x7fsecret"}}}, false},
      {"line feed in a name", {.url = server.url("/"), .headers = {{"X-A\nX-B", "v"}}}, false},
      {"U+007F in a name", {.url = server.url("/"), .headers = {{"X-\x7f", "v"}}}, false},
      {"empty name", {.url = server.url("/"), .headers = {{"", "sk-secret"}}}, false},
      {"tab in a value", {.url = server.url("/"), .headers = {{"X-Tab", "a\tb"}}}, true},
      {"no scheme", {.url = "127.0.0.1:" + port + "/", .headers = {{"Authorization", "Bearer sk-secret"}}}, false},
      {"no scheme, a host name", {.url = "localhost:" + port + "/"}, false},
      {"ftp", {.url = "ftp://127.0.0.1:" + port + "/"}, false},
      {"file", {.url = "file:///etc/hostname"}, false},
      {"a scheme without slashes", {.url = "http:127.0.0.1:" + port + "/"}, false},
      {"not a url", {.url = "not a url"}, false},
      {"upper-case scheme", {.url = "HTTP://127.0.0.1:" + port + "/"}, true},
  };
  const HttpAgent agent(5000, 10);
  for (const auto& c : cases) {
    const int before = seen.count;
    auto answer = agent.send(c.request);
    EXPECT_EQ(seen.count - before, c.sent ? 1 : 0) << c.what;
    if (c.sent) {
      EXPECT_TRUE(answer.has_value()) << c.what << ": " << answer.error().text;
      continue;
    }
    ASSERT_FALSE(answer.has_value()) << c.what;
    EXPECT_FALSE(answer.error().head.has_value()) << c.what;
    EXPECT_FALSE(answer.error().text.empty()) << c.what;
    EXPECT_EQ(answer.error().text.find("secret"), std::string::npos) << c.what << ": " << answer.error().text;
  }
}

TEST(IsHttpUrl, OnlyHttpAndHttpsWrittenOut) {
  const struct {
    std::string_view url;
    bool http;
  } cases[] = {
      {"http://h", true},  {"https://h/v1", true}, {"HtTpS://H", true}, {"http:/h", false},
      {"h:80", false},     {"ftp://h", false},     {" http://h", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_http_url(c.url), c.http) << c.url;
}

TEST(HttpAgent, FollowsRedirectsUpToItsLimit) {
  LoopbackHttpServer server([](httplib::Server& routes) {
    routes.Get("/old", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/new"); });
    routes.Get("/new", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("arrived", "text/plain");
    });
    routes.Get("/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop"); });
  });

  auto followed = HttpAgent(5000, 10).send({.url = server.url("/old")});
  ASSERT_TRUE(followed.has_value()) << followed.error().text;
  EXPECT_EQ(followed->head.status, 200);
  EXPECT_EQ(followed->body, "arrived");

  auto not_followed = HttpAgent(5000, 0).send({.url = server.url("/old")});
  ASSERT_TRUE(not_followed.has_value()) << not_followed.error().text;
  EXPECT_EQ(not_followed->head.status, 302);
  EXPECT_EQ(not_followed->head.header("Location"), "/new");

  auto looping = HttpAgent(5000, 3).send({.url = server.url("/loop")});
  ASSERT_FALSE(looping.has_value());
  ASSERT_TRUE(looping.error().head.has_value());
  EXPECT_EQ(looping.error().head->status, 302);
}

TEST(HttpAgent, APostNeverLeavesItsOriginAndTheKeyGoesOnlyToIt) {
  SeenRequest landed;
  const auto landing = [&](httplib::Server& routes) {
    const auto land = [&](const httplib::Request& request, httplib::Response& response) {
      landed.keep(request);
      response.set_content("landed", "text/plain");
    };
    routes.Get("/landing", land);
    routes.Post("/landing", land);
  };
  LoopbackHttpServer elsewhere(landing);
  // "/to/{status}/{here|elsewhere}" redirects with that status to "/landing" of either server.
  LoopbackHttpServer origin([&](httplib::Server& routes) {
    landing(routes);
    const auto redirect = [&](const httplib::Request& request, httplib::Response& response) {
      const bool here = request.matches[2] == "here";
      response.set_redirect(here ? "/landing" : elsewhere.url("/landing"), std::stoi(request.matches[1]));
    };
    routes.Get(R"(/to/(\d+)/(here|elsewhere))", redirect);
    routes.Post(R"(/to/(\d+)/(here|elsewhere))", redirect);
  });
  const struct {
    HttpMethod method;
    int status;
    std::string_view to;
    std::optional<std::string> landed_as;  // the method that arrived; nothing when refused
    bool key_sent;
  } cases[] = {
      {HttpMethod::Post, 307, "elsewhere", std::nullopt, false},
      {HttpMethod::Post, 308, "elsewhere", std::nullopt, false},
      {HttpMethod::Post, 301, "elsewhere", std::nullopt, false},
      {HttpMethod::Post, 302, "elsewhere", std::nullopt, false},
      {HttpMethod::Post, 303, "elsewhere", std::nullopt, false},
      {HttpMethod::Post, 307, "here", "POST", true},
      {HttpMethod::Post, 308, "here", "POST", true},
      {HttpMethod::Post, 303, "here", "GET", true},
      {HttpMethod::Get, 302, "here", "GET", true},
      {HttpMethod::Get, 307, "elsewhere", "GET", false},
      {HttpMethod::Get, 301, "elsewhere", "GET", false},
  };
  const HttpAgent agent(5000, 10);
  for (const auto& c : cases) {
    const std::string what = std::format("{} {} {}", c.method == HttpMethod::Post ? "POST" : "GET", c.status, c.to);
    const int before = landed.count;
    auto answer = agent.send({.method = c.method,
                              .url = origin.url(std::format("/to/{}/{}", c.status, c.to)),
                              .headers = {{"Authorization", "Bearer sk-secret"}, {"Content-Type", "text/plain"}},
                              .body = c.method == HttpMethod::Post ? "the dictation" : ""});
    if (!c.landed_as) {
      ASSERT_FALSE(answer.has_value()) << what;
      EXPECT_FALSE(answer.error().head.has_value()) << what;
      EXPECT_TRUE(answer.error().text.contains(elsewhere.url("/landing"))) << what << ": " << answer.error().text;
      EXPECT_FALSE(answer.error().text.contains("secret")) << what;
      EXPECT_EQ(landed.count, before) << what;
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << what << ": " << answer.error().text;
    EXPECT_EQ(answer->body, "landed") << what;
    ASSERT_EQ(landed.count, before + 1) << what;
    EXPECT_EQ(landed.method, *c.landed_as) << what;
    EXPECT_EQ(landed.body, *c.landed_as == "POST" ? "the dictation" : "") << what;
    EXPECT_EQ(landed.headers.contains("Authorization"), c.key_sent) << what;
  }
}

TEST(HttpAgent, FailsWithoutAHeadWhenNoAnswerArrives) {
  const std::uint16_t nobody = closed_port();
  const struct {
    const char* what;
    RawHttpServer::Script script;
  } cases[] = {
      {"closed at once", [](RawConnection& c) { c.read_request(); }},
      {"stalled", [](RawConnection& c) {
         c.read_request();
         c.stall();
       }},
      {"head cut short", [](RawConnection& c) {
         c.read_request();
         c.send("HTTP/1.1 200 OK\r\nContent-Le");
       }},
      {"head stalled", [](RawConnection& c) {
         c.read_request();
         c.send("HTTP/1.1 200 OK\r\n");
         c.stall();
       }},
      {"redirected to a closed port", [nobody](RawConnection& c) {
         c.read_request();
         c.send(std::format("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:{}/\r\nContent-Length: 0\r\n\r\n", nobody));
       }},
  };
  const HttpAgent agent(SHORT_TIMEOUT_MS, 10);
  for (const auto& c : cases) {
    RawHttpServer server(c.script);
    auto answer = agent.send({.url = server.url("/")});
    ASSERT_FALSE(answer.has_value()) << c.what;
    EXPECT_FALSE(answer.error().head.has_value()) << c.what;
  }

  auto refused = agent.send({.url = std::format("http://127.0.0.1:{}/", nobody)});
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().head.has_value());
}

TEST(HttpAgent, AZeroTimeOutIsTheShortestAndNeverNoLimit) {
  RawHttpServer server([](RawConnection& c) {
    c.read_request();
    c.stall();
  });
  const HttpAgent agent(0, 0);
  EXPECT_EQ(agent.timeout_ms(), 1u);
  auto answer = agent.send({.url = server.url("/")});
  ASSERT_FALSE(answer.has_value());
  // Under load curl may give up while connecting ("Connection time-out",
  // "... Timeout was reached") rather than while waiting ("... timed out ...").
  std::string text = answer.error().text;
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_TRUE(text.contains("timed out") || text.contains("timeout") || text.contains("time-out"))
      << answer.error().text;
}

TEST(HttpAgent, FailsWithTheHeadWhenTheBodyBreaks) {
  // The head must arrive within the time-out, also on a loaded machine: a
  // server that drops the connection ends the exchange long before it, and
  // the stalled one has seconds to send its head first.
  constexpr std::uint64_t DROPPED_TIMEOUT_MS = 60'000;
  constexpr std::uint64_t STALLED_TIMEOUT_MS = 3'000;
  const struct {
    const char* what;
    std::uint64_t timeout_ms;
    RawHttpServer::Script script;
  } cases[] = {
      {"dropped", DROPPED_TIMEOUT_MS, [](RawConnection& c) {
         c.read_request();
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
       }},
      {"stalled", STALLED_TIMEOUT_MS, [](RawConnection& c) {
         c.read_request();
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
         c.stall();
       }},
      {"chunk cut short", DROPPED_TIMEOUT_MS, [](RawConnection& c) {
         c.read_request();
         c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\nonly ten b");
       }},
  };
  for (const auto& c : cases) {
    const HttpAgent agent(c.timeout_ms, 10);
    RawHttpServer server(c.script);
    auto answer = agent.send({.url = server.url("/")});
    ASSERT_FALSE(answer.has_value()) << c.what;
    ASSERT_TRUE(answer.error().head.has_value()) << c.what << ": " << answer.error().text;
    EXPECT_EQ(answer.error().head->status, 200) << c.what;
  }
}

TEST(HttpAgent, AsksForARangeAndStreamsTheBodyAfterTheHead) {
  const std::string rest(300000, 'm');
  RawHttpServer server([&](RawConnection& c) {
    c.read_request();
    c.send(std::format("HTTP/1.1 206 Partial Content\r\nContent-Length: {}\r\nX-Note: \t kept as sent \t\r\n\r\n{}",
                       rest.size(), rest));
  });
  RecordingSink sink;
  auto head = HttpAgent(5000, 10).stream({.url = server.url("/model.bin"), .range_from = 1048576}, sink);
  ASSERT_TRUE(head.has_value()) << head.error().text;
  EXPECT_EQ(head->status, 206);
  EXPECT_EQ(head->header("content-length"), std::to_string(rest.size()));
  EXPECT_EQ(head->header("x-note"), "kept as sent");
  EXPECT_EQ(sink.heads, 1);
  EXPECT_EQ(sink.status, 206);
  EXPECT_FALSE(sink.body_before_head);
  EXPECT_EQ(sink.body, rest);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].starts_with("GET /model.bin HTTP/1.1\r\n")) << server.requests()[0];
  EXPECT_NE(server.requests()[0].find("\r\nRange: bytes=1048576-\r\n"), std::string::npos) << server.requests()[0];
}

TEST(HttpAgent, TheSinkCanEndTheExchange) {
  const std::string big(4 << 20, 'b');
  LoopbackHttpServer server([&](httplib::Server& routes) {
    routes.Get("/big", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(big, "application/octet-stream");
    });
    routes.Get("/nothing", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  });
  const HttpAgent agent(5000, 10);

  RecordingSink at_head(RecordingSink::Stop::AtHead);
  auto head = agent.stream({.url = server.url("/big")}, at_head);
  ASSERT_TRUE(head.has_value()) << head.error().text;
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(at_head.heads, 1);
  EXPECT_EQ(at_head.pieces, 0);

  RecordingSink after_one(RecordingSink::Stop::AfterFirstPiece);
  head = agent.stream({.url = server.url("/big")}, after_one);
  ASSERT_TRUE(head.has_value()) << head.error().text;
  EXPECT_EQ(after_one.pieces, 1);
  EXPECT_LT(after_one.body.size(), big.size());

  RecordingSink bodiless;
  head = agent.stream({.url = server.url("/nothing")}, bodiless);
  ASSERT_TRUE(head.has_value()) << head.error().text;
  EXPECT_EQ(head->status, 204);
  EXPECT_EQ(bodiless.heads, 1);
  EXPECT_EQ(bodiless.pieces, 0);

  RecordingSink throwing(RecordingSink::Stop::ThrowAtBody);
  EXPECT_THROW((void)agent.stream({.url = server.url("/big")}, throwing), std::runtime_error);
}

TEST(HttpAgent, RequestsToThisMachineNeverGoThroughAProxy) {
  LoopbackHttpServer server([](httplib::Server& routes) {
    routes.Get(".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("direct", "text/plain");
    });
  });
  // A proxy that answers everything itself, and sends "/jump" on to the server above.
  RawHttpServer proxy([&](RawConnection& c) {
    const std::string request = c.read_request();
    if (request.contains("/jump ")) {
      c.send(std::format("HTTP/1.1 302 Found\r\nLocation: {}\r\nContent-Length: 0\r\n\r\n", server.url("/landed")));
    } else {
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\nvia the proxy");
    }
  });
  const EnvironmentValue http_proxy("http_proxy", proxy.url().c_str());
  const EnvironmentValue all_proxy("ALL_PROXY", proxy.url().c_str());
  const EnvironmentValue no_proxy("no_proxy", nullptr);
  const EnvironmentValue no_proxy_upper("NO_PROXY", nullptr);
  const std::string port = std::to_string(server.port());
  const struct {
    std::string url;
    std::string body;
    std::size_t proxied;  // requests the proxy saw
  } cases[] = {
      {"http://127.0.0.1:" + port + "/v1/chat/completions", "direct", 0},
      {"http://localhost:" + port + "/v1/models", "direct", 0},
      {"http://LocalHost:" + port + "/v1/models", "direct", 0},
      // libcurl reads 127.0.0.1 written as one number, and so connects to this machine.
      {"http://2130706433:" + port + "/v1/models", "direct", 0},
      {"http://sprelo-test.invalid/models/a.bin", "via the proxy", 1},
      // The choice is made again for the redirect's target.
      {"http://sprelo-test.invalid/jump", "direct", 1},
  };
  const HttpAgent agent(5000, 10);
  for (const auto& c : cases) {
    const std::size_t before = proxy.requests().size();
    auto answer = agent.send({.url = c.url, .headers = {{"Authorization", "Bearer sk-test"}}});
    ASSERT_TRUE(answer.has_value()) << c.url << ": " << answer.error().text;
    EXPECT_EQ(answer->body, c.body) << c.url;
    EXPECT_EQ(proxy.requests().size() - before, c.proxied) << c.url;
  }
}

}  // namespace
}  // namespace sprelo
