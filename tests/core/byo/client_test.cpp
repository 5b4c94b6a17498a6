/*
 * Checks three parts of the endpoint client on their own: how an entered base URL is normalised,
 * which word outcome_kind gives each ChatOutcome, and that new_endpoint_client keeps every setting
 * and gives its agent the same time-out.
 */
#include "core/byo/client.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/byo_printers.h"

namespace sprelo {
namespace {

// White space is trimmed at both ends, including Unicode spaces, and trailing slashes are dropped.
// Then one "/v1" is removed, but only when it is that exact lower-case segment at the end: "/v10"
// and "/V1" stay, and "/v1/v1" loses one.
TEST(NormalizeBaseUrl, DropsSlashesAndOneTrailingV1) {
  const struct {
    std::string entered;
    std::string normalised;
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/v1/", "http://127.0.0.1:8080"},
      {" \thttp://127.0.0.1:8080/v1// \n", "http://127.0.0.1:8080"},
      {"\u00a0https://api.example.com/v1\u3000", "https://api.example.com"},
      {"http://h//v1//", "http://h"},
      {"http://h/v1/v1", "http://h/v1"},
      {"http://h/V1", "http://h/V1"},
      {"http://h/api/v1", "http://h/api"},
      {"http://h/v10", "http://h/v10"},
      {"/", ""},
      {"/v1/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_base_url(c.entered), c.normalised) << c.entered;
}

TEST(OutcomeKind, NamesEveryFailureButNotTextOrTooLong) {
  const struct {
    ChatOutcome outcome;
    std::optional<std::string_view> word;
  } cases[] = {
      {ChatOutcome::unreachable(), "unreachable"},     {ChatOutcome::rate_limited(), "rate-limited"},
      {ChatOutcome::auth_rejected(), "auth-rejected"}, {ChatOutcome::protocol(), "protocol"},
      {ChatOutcome::empty(), "empty"},                 {ChatOutcome::reasoning_only(), "reasoning-only"},
      {ChatOutcome::text("Hi."), std::nullopt},        {ChatOutcome::too_long(), std::nullopt},
  };
  // Each failure kind gets its own word; Text and TooLong get none.
  for (const auto& c : cases) EXPECT_EQ(outcome_kind(c.outcome), c.word) << static_cast<int>(c.outcome.kind());
}

TEST(EndpointClient, KeepsItsSettingsWithAnAgentOfItsTimeOut) {
  const auto client =
      new_endpoint_client("http://127.0.0.1:9", "qwen", "sk-test", 15000, /*external=*/false, /*thinking_off=*/true, "Fix it.");
  EXPECT_EQ(client.base_url, "http://127.0.0.1:9");
  EXPECT_EQ(client.model, "qwen");
  EXPECT_EQ(client.key, "sk-test");
  EXPECT_EQ(client.timeout_ms, 15000u);
  EXPECT_FALSE(client.external);
  EXPECT_TRUE(client.thinking_off);
  EXPECT_EQ(client.system_prompt, "Fix it.");
  EXPECT_EQ(client.agent.timeout_ms(), 15000u);
  // The test checks only that some redirects are allowed, not how many.
  EXPECT_GT(client.agent.max_redirects(), 0u);
}

}  // namespace
}  // namespace sprelo
