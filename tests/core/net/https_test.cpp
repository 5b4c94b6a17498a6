#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>

#include "core/net/http.h"
#include "tests/support/files.h"
#include "tests/support/http_server.h"
#include "tests/support/tls.h"

namespace sprelo {
namespace {

using testing::LoopbackHttpServer;
using testing::TestAuthority;
using testing::TlsIdentity;

// An HTTPS server on 127.0.0.1 with this identity: "/" answers "secure",
// "/to-plain" redirects to `plain_target`.
LoopbackHttpServer https_server(const TlsIdentity& identity, std::string plain_target = {}) {
  return LoopbackHttpServer(identity.certificate_pem, identity.key_pem, [plain_target](httplib::Server& routes) {
    const auto answer = [plain_target](const httplib::Request& request, httplib::Response& response) {
      if (request.path == "/to-plain") {
        response.set_redirect(plain_target, request.method == "POST" ? 307 : 302);
      } else {
        response.set_content("secure", "text/plain");
      }
    };
    routes.Get(".*", answer);
    routes.Post(".*", answer);
  });
}

TEST(HttpsAgent, TrustsOnlyWhatAnAuthorityVouchesForAndNeverFallsBackToHttp) {
  std::atomic<int> plain_requests = 0;
  LoopbackHttpServer plain([&](httplib::Server& routes) {
    routes.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
      ++plain_requests;
      response.set_content("in clear text", "text/plain");
    });
    routes.Post(".*", [&](const httplib::Request&, httplib::Response&) { ++plain_requests; });
  });
  const TestAuthority authority;
  const testing::TempDir folder;
  const std::string authority_file = (folder.path() / "authority.pem").string();
  std::ofstream(authority_file) << authority.certificate_pem();

  LoopbackHttpServer vouched = https_server(authority.issue("IP:127.0.0.1"), plain.url("/"));
  LoopbackHttpServer self_signed = https_server(testing::self_signed("IP:127.0.0.1"));
  LoopbackHttpServer other_host = https_server(authority.issue("DNS:sprelo-test.invalid"));

  HttpAgent trusting(5000, 10);
  trusting.trust_only_authorities_in(authority_file);
  const HttpAgent system_trust(5000, 10);
  const struct {
    const char* what;
    const HttpAgent& agent;
    HttpRequest request;
    bool answered;
  } cases[] = {
      {"the test authority's server", trusting, {.url = vouched.url("/")}, true},
      {"the same server, known to no system authority", system_trust, {.url = vouched.url("/")}, false},
      {"a self-signed server", trusting, {.url = self_signed.url("/")}, false},
      {"a certificate for another host", trusting, {.url = other_host.url("/")}, false},
      {"a GET redirected to http", trusting, {.url = vouched.url("/to-plain")}, false},
      {"a POST redirected to http",
       trusting,
       {.method = HttpMethod::Post, .url = vouched.url("/to-plain"), .body = "the dictation"},
       false},
  };
  for (const auto& c : cases) {
    auto answer = c.agent.send(c.request);
    if (c.answered) {
      ASSERT_TRUE(answer.has_value()) << c.what << ": " << answer.error().text;
      EXPECT_EQ(answer->body, "secure") << c.what;
      continue;
    }
    ASSERT_FALSE(answer.has_value()) << c.what;
    EXPECT_FALSE(answer.error().head.has_value()) << c.what << ": " << answer.error().text;
  }
  EXPECT_EQ(plain_requests, 0);
}

}  // namespace
}  // namespace sprelo
