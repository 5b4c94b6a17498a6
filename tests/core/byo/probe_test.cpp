#include "core/byo/probe.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/i18n/strings.h"
#include "tests/support/byo_printers.h"
#include "tests/support/endpoint_stub.h"
#include "tests/support/raw_http_server.h"

namespace sprelo {
namespace {

using testing::EndpointStub;
using testing::header_value;
using testing::RawConnection;
using testing::RawHttpServer;

EndpointClient probe_client(std::string base_url, std::optional<std::string> key = std::nullopt,
                            std::uint64_t timeout_ms = 15000) {
  return new_endpoint_client(std::move(base_url), "gpt-x", std::move(key), timeout_ms, /*external=*/true,
                             /*thinking_off=*/false, "");
}

TEST(ProbeEndpoint, ClassifiesTheStatusAndTellsTheUser) {
  const struct {
    int status;
    httplib::Headers headers;
    ProbeResult result;
    std::string_view code;
    std::string message;
  } cases[] = {
      {200, {}, ProbeResult::ok(), "ok", "answered, and accepted the key"},
      {204, {}, ProbeResult::ok(), "ok", "answered, and accepted the key"},
      {401, {}, ProbeResult::rejected_key(), "rejected_key",
       "answered, but refused the key; the endpoint is fine and the key is wrong or missing"},
      {403, {}, ProbeResult::rejected_key(), "rejected_key",
       "answered, but refused the key; the endpoint is fine and the key is wrong or missing"},
      {429, {}, ProbeResult::rate_limited(std::nullopt), "rate_limited",
       "answered and the key is good, but this account is rate limited right now; free tiers meter per minute"},
      {429, {{"Retry-After", "30"}}, ProbeResult::rate_limited(30), "rate_limited",
       "answered and the key is good, but this account is rate limited right now; it asks for 30 seconds"},
      {429, {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}}, ProbeResult::rate_limited(std::nullopt), "rate_limited",
       "answered and the key is good, but this account is rate limited right now; free tiers meter per minute"},
      {404, {}, ProbeResult::answered(404), "answered",
       "answered with HTTP 404; if that is 404, check whether the base URL needs or already has /v1"},
      {500, {}, ProbeResult::answered(500), "answered",
       "answered with HTTP 500; if that is 404, check whether the base URL needs or already has /v1"},
  };
  EndpointStub endpoint;
  const auto client = probe_client(endpoint.url());
  for (const auto& c : cases) {
    endpoint.answer_with({.status = c.status, .body = R"({"data":[]})", .headers = c.headers});
    const ProbeResult result = probe_endpoint(client);
    EXPECT_EQ(result, c.result) << c.status;
    EXPECT_EQ(probe_code(result), c.code) << c.status;
    EXPECT_EQ(describe_probe_result(result), c.message) << c.status;
  }
}

TEST(ProbeEndpoint, GetsTheModelListWithTheKeyOnlyWhenThereIsOne) {
  EndpointStub endpoint;
  endpoint.answer_with({.body = R"({"data":[]})"});

  ASSERT_EQ(probe_endpoint(probe_client(endpoint.url("/"), "sk-test")), ProbeResult::ok());
  auto received = endpoint.last();
  EXPECT_EQ(received.method, "GET");
  EXPECT_EQ(received.path, "/v1/models");
  EXPECT_EQ(received.body, "");
  EXPECT_EQ(header_value(received.headers, "Authorization"), "Bearer sk-test");
  EXPECT_EQ(header_value(received.headers, "Content-Type"), std::nullopt);

  ASSERT_EQ(probe_endpoint(probe_client(endpoint.url())), ProbeResult::ok());
  EXPECT_EQ(header_value(endpoint.last().headers, "Authorization"), std::nullopt);
}

TEST(ProbeEndpoint, NoAnswerWhenNothingAnswersInTime) {
  RawHttpServer stalled([](RawConnection& c) {
    c.read_request();
    c.stall();
  });
  const ProbeResult result = probe_endpoint(probe_client(stalled.url(), "sk-test", 300));
  EXPECT_EQ(result, ProbeResult::no_answer());
  EXPECT_EQ(probe_code(result), "no_answer");
  EXPECT_EQ(describe_probe_result(result),
            "nothing answered; check the host, the port, and whether the server is running");

  std::uint16_t closed_port;
  {
    RawHttpServer gone([](RawConnection&) {});
    closed_port = gone.port();
  }
  EXPECT_EQ(probe_endpoint(probe_client(std::format("http://127.0.0.1:{}", closed_port))), ProbeResult::no_answer());
}

// The time-out stays far below the server's ten-second stall but leaves room
// for a loaded machine to connect and read the head.
TEST(ProbeEndpoint, NeverWaitsForTheBody) {
  RawHttpServer server([](RawConnection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n{\"data\":[");
    c.stall();
  });
  EXPECT_EQ(probe_endpoint(probe_client(server.url(), std::nullopt, 3000)), ProbeResult::ok());
}

TEST(RetryAfterSeconds, ReadsOnlyAPlainUnsignedNumber) {
  const struct {
    std::string value;
    std::optional<std::uint64_t> seconds;
  } cases[] = {
      {"120", 120},
      {"+120", 120},
      {"  120 ", 120},
      {"\t7\t", 7},
      {"0", 0},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"1 2", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"12\x7f", std::nullopt},
      {"\xef\xbc\x91\xef\xbc\x92", std::nullopt},  // full-width digits
  };
  for (const auto& c : cases) EXPECT_EQ(retry_after_seconds(c.value), c.seconds) << c.value;
}

TEST(DescribeProbeResult, SpeaksTheInterfaceLanguage) {
  ASSERT_EQ(set_ui_language("es", {}), "es");
  EXPECT_EQ(describe_probe_result(ProbeResult::rate_limited(45)),
            "respondió y la clave es válida, pero esta cuenta tiene ahora mismo un límite de solicitudes; pide "
            "esperar 45 segundos");
  set_ui_language("en", {});
}

}  // namespace
}  // namespace sprelo
