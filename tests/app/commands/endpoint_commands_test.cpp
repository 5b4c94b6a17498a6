// The eight own-endpoint commands as the settings page calls them: the same
// four for each credential target, with the key never answered.

#include <gtest/gtest.h>

#include <format>
#include <string>

#include "core/store/runtime_services.h"
#include "tests/app/commands/command_rig.h"
#include "tests/support/endpoint_stub.h"
#include "winshell/credentials.h"

namespace sprelo {
namespace {

using testing::rejected;
using testing::resolved;

using EndpointCommandRows = testing::CommandRig;

constexpr std::string_view NOTHING_STORED =
    R"({"base_url":"","model":"","has_key":false,"external":false,"configured":false,"key_not_kept":false})";

TEST_F(EndpointCommandRows, EachEndpointIsStoredShownAndClearedUnderItsOwnTarget) {
  start_runtime();
  const struct {
    const char* suffix;
    std::string_view target;
    std::string_view other_target;
  } endpoints[] = {{"", CLEANUP_ENDPOINT_TARGET, STT_ENDPOINT_TARGET}, {"_stt", STT_ENDPOINT_TARGET, CLEANUP_ENDPOINT_TARGET}};
  for (const auto& e : endpoints) {
    SCOPED_TRACE(e.target);
    const auto named = [&](std::string_view verb) { return std::format("{}_byo{}", verb, e.suffix); };
    EXPECT_EQ(call(named("get")), resolved(std::string(NOTHING_STORED)));

    const std::string stored =
        R"({"base_url":"https://api.example.com","model":"whisper-1","has_key":true,"external":true,"configured":true,)"
        R"("key_not_kept":false})";
    EXPECT_EQ(call(named("save"), R"({"baseUrl":"  https://api.example.com/v1/ ","model":" whisper-1 ","key":"sk-1","clearKey":false})"),
              resolved(stored));
    EXPECT_EQ(call(named("get")), resolved(stored));
    EXPECT_FALSE(credential_read(credentials, e.other_target)) << "the other endpoint is untouched";
    EXPECT_EQ(call(named("save"), R"({"baseUrl":"https://API.example.com:443/v1","model":"m","key":"","clearKey":false})"),
              resolved(R"({"base_url":"https://API.example.com:443","model":"m","has_key":true,"external":true,)"
                       R"("configured":true,"key_not_kept":false})"))
        << "a blank key keeps the stored one for the same address";
    EXPECT_EQ(call(named("save"), R"({"baseUrl":"http://127.0.0.1:8080","model":"m","key":"","clearKey":false})"),
              resolved(R"({"base_url":"http://127.0.0.1:8080","model":"m","has_key":false,"external":false,)"
                       R"("configured":true,"key_not_kept":true})"))
        << "but not for another address";
    EXPECT_EQ(call(named("save"), R"({"baseUrl":"http://LOCALHOST:8080","model":"m","key":"sk-2","clearKey":true})"),
              resolved(R"({"base_url":"http://LOCALHOST:8080","model":"m","has_key":false,"external":false,)"
                       R"("configured":true,"key_not_kept":false})"));

    EXPECT_EQ(call(named("clear")), resolved(std::string(NOTHING_STORED)));
    EXPECT_EQ(call(named("clear")), resolved(std::string(NOTHING_STORED))) << "nothing stored is no failure";
    EXPECT_EQ(call(named("test")),
              resolved(R"({"ok":false,"code":"not_stored","message":"nothing is stored yet"})"));
  }
  EXPECT_EQ(runtime.posted().size(), 12u) << "every store and remove asks the runtime to re-read";
}

TEST_F(EndpointCommandRows, RefusedStoresAnswerTheirTextAndChangeNothing) {
  start_runtime();
  const struct {
    const char* command;
    const char* args;
    std::string answer;
  } cases[] = {
      {"save_byo_stt", R"({"baseUrl":"///","model":"m","key":"","clearKey":false})", "an endpoint needs a URL"},
      {"save_byo", R"({"baseUrl":"http://h","model":"   ","key":"","clearKey":false})", "an endpoint needs a model name"},
      {"save_byo", R"({"baseUrl":"http://h","model":"m","key":""})",
       "invalid args `clearKey` for command `save_byo`: command save_byo missing required key clearKey"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(call(c.command, c.args), rejected(c.answer));
  }
  credentials.refuse_changes_with(5);
  EXPECT_EQ(call("save_byo", R"({"baseUrl":"http://h","model":"m","key":"","clearKey":false})"),
            rejected("Windows credential storage refused this (error 5)"));
  EXPECT_EQ(call("get_byo"), resolved(std::string(NOTHING_STORED)));
  EXPECT_EQ(call("get_byo_stt"), resolved(std::string(NOTHING_STORED)));
  EXPECT_TRUE(runtime.posted().empty());
}

TEST_F(EndpointCommandRows, TestsProbeTheStoredEndpoint) {
  testing::EndpointStub endpoint;
  endpoint.answer_with({.status = 404, .body = ""});
  ASSERT_TRUE(call("save_byo_stt", std::format(R"({{"baseUrl":"{}","model":"m","key":"","clearKey":false}})", endpoint.url())).ok);
  EXPECT_EQ(call("test_byo_stt"),
            resolved(R"({"ok":false,"code":"answered","message":"answered with HTTP 404; if that is 404, check whether )"
                     R"(the base URL needs or already has /v1"})"));
  EXPECT_EQ(endpoint.last().path, "/v1/models");

  endpoint.answer_with({.status = 429, .body = "", .headers = {{"Retry-After", "12"}}});
  ASSERT_TRUE(call("save_byo", std::format(R"({{"baseUrl":"{}","model":"m","key":"sk-2","clearKey":false}})", endpoint.url())).ok);
  const testing::IpcAnswer limited = call("test_byo");
  EXPECT_EQ(limited, resolved(R"({"ok":false,"code":"rate_limited","message":"answered and the key is good, but this )"
                              R"(account is rate limited right now; it asks for 12 seconds"})"));
}

// The key of one service never reaches another: an address typed over the
// stored one, with the key field left blank, is tested without a key.
TEST_F(EndpointCommandRows, AStoredKeyIsSentOnlyToTheAddressItWasStoredFor) {
  testing::EndpointStub stored_service;
  testing::EndpointStub new_service;
  const auto save = [this](std::string_view command, std::string_view url, std::string_view key) {
    return call(command, std::format(R"({{"baseUrl":"{}","model":"m","key":"{}","clearKey":false}})", url, key));
  };
  const auto heard_key = [](const testing::EndpointStub& service) {
    return testing::header_value(service.last().headers, "Authorization");
  };
  for (const std::string_view suffix : {"", "_stt"}) {
    SCOPED_TRACE(suffix);
    const std::string save_command = std::format("save_byo{}", suffix);
    const std::string test_command = std::format("test_byo{}", suffix);
    ASSERT_TRUE(save(save_command, stored_service.url(), "sk-old-secret").ok);
    ASSERT_TRUE(call(test_command).ok);
    EXPECT_TRUE(heard_key(stored_service) == "Bearer sk-old-secret");

    const testing::IpcAnswer moved = save(save_command, new_service.url("/v1"), "");
    ASSERT_TRUE(moved.ok) << moved.text;
    EXPECT_TRUE(moved.text.ends_with(R"("has_key":false,"external":false,"configured":true,"key_not_kept":true})"))
        << moved.text;
    const int stored_service_requests = stored_service.count();
    ASSERT_TRUE(call(test_command).ok);
    EXPECT_EQ(new_service.last().path, "/v1/models");
    EXPECT_FALSE(heard_key(new_service).has_value()) << "no key goes to the new address";
    EXPECT_EQ(stored_service.count(), stored_service_requests);

    // A key typed for the new address is kept for it, path changes and all.
    ASSERT_TRUE(save(save_command, new_service.url(), "sk-new").ok);
    ASSERT_TRUE(save(save_command, new_service.url("/v1/"), "").ok);
    ASSERT_TRUE(call(test_command).ok);
    EXPECT_TRUE(heard_key(new_service) == "Bearer sk-new");
  }
}

}  // namespace
}  // namespace sprelo
