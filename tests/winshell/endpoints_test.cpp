#include "winshell/endpoints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <format>
#include <memory>
#include <string>
#include <vector>

#include "core/i18n/strings.h"
#include "core/store/runtime_services.h"
#include "tests/support/endpoint_stub.h"
#include "winshell/standin/memory_credential_store.h"

// Keys are never printed: stored records and key headers are compared with
// EXPECT_TRUE.

namespace sprelo {
namespace {

using testing::EndpointStub;
using testing::header_value;

class RecordingWindow final : public RuntimeWindow {
 public:
  bool post(std::uint32_t message) override {
    posted.push_back(message);
    return true;
  }
  std::vector<std::uint32_t> posted;
};

// A runtime window for the length of one test.
class EndpointCommands : public ::testing::Test {
 protected:
  void SetUp() override { install_runtime_window(&window); }
  void TearDown() override { install_runtime_window(nullptr); }

  MemoryCredentialStore store;
  RecordingWindow window;
};

const EndpointView NOTHING_STORED{};

TEST_F(EndpointCommands, SavingNormalisesTheUrlTrimsTheModelAndShowsNoKey) {
  const auto view = store_endpoint(store, CLEANUP_ENDPOINT_TARGET, "  http://127.0.0.1:8080/v1/ ", " llama 3 ",
                                   "sk-secret", false);
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(*view, (EndpointView{.base_url = "http://127.0.0.1:8080",
                                 .model = "llama 3",
                                 .has_key = true,
                                 .external = false,
                                 .configured = true}));
  EXPECT_EQ(endpoint_view_json(*view),
            R"({"base_url":"http://127.0.0.1:8080","model":"llama 3","has_key":true,"external":false,"configured":true,)"
            R"("key_not_kept":false})");
  EXPECT_TRUE(credential_read(store, CLEANUP_ENDPOINT_TARGET) ==
              (EndpointRecord{.base_url = "http://127.0.0.1:8080", .model = "llama 3", .key = "sk-secret"}));
  EXPECT_EQ(load_endpoint_view(store, CLEANUP_ENDPOINT_TARGET), *view);
  EXPECT_EQ(load_endpoint_view(store, STT_ENDPOINT_TARGET), NOTHING_STORED);
  EXPECT_EQ(window.posted, std::vector<std::uint32_t>{MSG_SETTINGS_CHANGED});
}

TEST_F(EndpointCommands, TheKeyIsKeptReplacedOrCleared) {
  const auto stored_key = [this] { return credential_read(store, STT_ENDPOINT_TARGET)->key; };
  const auto save = [this](std::string_view key, bool clear_key) {
    return store_endpoint(store, STT_ENDPOINT_TARGET, "https://api.example.com", "whisper-1", key, clear_key);
  };

  ASSERT_TRUE(save("", false));
  EXPECT_FALSE(stored_key().has_value());
  ASSERT_TRUE(save(" sk-1 ", false));
  EXPECT_TRUE(stored_key() == " sk-1 ") << "a new key is stored as typed";
  ASSERT_TRUE(save("  ", false));
  EXPECT_TRUE(stored_key() == " sk-1 ") << "a blank key keeps the stored one";
  const auto cleared = save("sk-2", true);
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(stored_key().has_value()) << "clearing wins over a new key";
  EXPECT_FALSE(cleared->has_key);
  EXPECT_TRUE(cleared->external);
}

// A key is given for one service: a blank key field keeps it only while the
// address names the same scheme, host and port.
TEST_F(EndpointCommands, ABlankKeyKeepsTheStoredKeyOnlyForTheSameOrigin) {
  const struct {
    std::string_view stored_url;
    std::string_view new_url;
    bool kept;
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/", true},
      {"https://api.example.com/openai", "https://api.example.com/other", true},
      {"https://api.example.com", "HTTPS://API.Example.COM", true},
      {"http://api.example.com", "http://api.example.com:80", true},
      {"https://api.example.com:443", "https://api.example.com", true},
      {"http://h:", "http://h", true},
      {"http://[::1]:9000", "http://[::1]:9000/v1", true},
      {"http://api.example.com", "https://api.example.com", false},
      {"https://api.example.com", "https://api.example.com:80", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8081", false},
      {"http://127.0.0.1", "http://127.0.0.1:8080", false},
      {"https://api.example.com", "https://api.example.org", false},
      {"https://api.example.com", "https://evil.api.example.com", false},
      {"http://127.0.0.1:8080", "http://localhost:8080", false},
      {"http://[::1]:9000", "http://[::1]:9001", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::format("{} -> {}", c.stored_url, c.new_url));
    ASSERT_TRUE(credential_write(store, CLEANUP_ENDPOINT_TARGET,
                                 {.base_url = std::string(c.stored_url), .model = "m", .key = "sk-old-secret"}));
    const auto view = store_endpoint(store, CLEANUP_ENDPOINT_TARGET, c.new_url, "m", " ", false);
    ASSERT_TRUE(view.has_value()) << view.error();
    EXPECT_EQ(view->has_key, c.kept);
    EXPECT_EQ(view->key_not_kept, !c.kept);
    const auto stored = credential_read(store, CLEANUP_ENDPOINT_TARGET);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->key.has_value(), c.kept);
    EXPECT_EQ(load_endpoint_view(store, CLEANUP_ENDPOINT_TARGET).key_not_kept, false) << "only a save's answer says it";
  }

  // Nothing to keep: no key stored, a new key typed, or the key cleared.
  ASSERT_TRUE(store_endpoint(store, STT_ENDPOINT_TARGET, "http://127.0.0.1:8080", "m", "", false));
  const auto keyless = store_endpoint(store, STT_ENDPOINT_TARGET, "https://api.example.com", "m", "", false);
  ASSERT_TRUE(keyless.has_value());
  EXPECT_FALSE(keyless->key_not_kept);
  ASSERT_TRUE(store_endpoint(store, STT_ENDPOINT_TARGET, "https://api.example.com", "m", "sk-1", false));
  const auto typed = store_endpoint(store, STT_ENDPOINT_TARGET, "http://127.0.0.1:8080", "m", "sk-2", false);
  ASSERT_TRUE(typed.has_value());
  EXPECT_TRUE(typed->has_key);
  EXPECT_FALSE(typed->key_not_kept);
  EXPECT_TRUE(credential_read(store, STT_ENDPOINT_TARGET)->key == "sk-2");
  const auto cleared = store_endpoint(store, STT_ENDPOINT_TARGET, "https://api.example.com", "m", "", true);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_FALSE(cleared->key_not_kept);
  EXPECT_FALSE(cleared->has_key);
}

TEST_F(EndpointCommands, InputErrorsWriteAndPostNothing) {
  const std::string_view no_scheme = "the address must start with http:// or https://";
  const std::string_view control = "an endpoint cannot contain control characters";
  const std::string_view user_info = "the address cannot hold a user name or password";
  const std::string_view no_host = "the address needs a host name";
  const struct {
    std::string_view base_url;
    std::string_view model;
    std::string_view key;
    std::string_view error;
  } cases[] = {
      {"", "m", "k", "an endpoint needs a URL"},
      {" /v1/ ", "m", "k", "an endpoint needs a URL"},
      {"http://h", " \t", "k", "an endpoint needs a model name"},
      {"127.0.0.1:8080/v1", "m", "k", no_scheme},
      {"api.example.com/v1", "m", "k", no_scheme},
      {"ftp://h", "m", "k", no_scheme},
      {"http:/h", "m", "k", no_scheme},
      {"http://user:secret@api.example.com/v1", "m", "k", user_info},
      {"https://sk-1@api.example.com", "m", "k", user_info},
      {"http://@127.0.0.1:8080", "m", "k", user_info},
      {"http://:8080/v1", "m", "k", no_host},
      {"http://?x=1", "m", "k", no_host},
      {"https://[]:443", "m", "k", no_host},
      {"http://h\x01/v1", "m", "k", control},
      {"http://h/\x7f", "m", "k", control},
      {"http://h\t/v1", "m", "k", control},
      {"http://h", "llama\n3", "k", control},
      {"http://h", "llama\x1f", "k", control},
      {"http://h", "m", "sk-\x01", control},
      {"http://h", "m", "sk-1\n", control},
      {"http://h", "m", "\tsk-1", control},
      {"http://h", "m", std::string_view("sk\0-1", 5), control},
      {"http://h", "m", "sk-\x7f", control},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store_endpoint(store, CLEANUP_ENDPOINT_TARGET, c.base_url, c.model, c.key, false),
              std::unexpected(std::string(c.error)))
        << c.base_url << " " << c.model;
  }
  EXPECT_EQ(load_endpoint_view(store, CLEANUP_ENDPOINT_TARGET), NOTHING_STORED);
  EXPECT_TRUE(window.posted.empty());
}

TEST_F(EndpointCommands, AnAtInThePathIsNoUserInformation) {
  const auto view = store_endpoint(store, CLEANUP_ENDPOINT_TARGET, "https://api.example.com/team@x/v1", "m", "", false);
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(view->base_url, "https://api.example.com/team@x");
}

// The Credential Manager keeps at most CREDENTIAL_BLOB_LIMIT bytes of the
// stored text, so a longer record is refused with the same words on every system.
TEST_F(EndpointCommands, ARecordLongerThanTheCredentialManagerKeepsIsRefused) {
  const auto too_long = std::unexpected(std::string(
      "the endpoint is too long to store: its address, key and model name together can hold at most 2560 bytes"));
  // "1\nhttp://h\n{key}\nm" holds 13 bytes besides the key.
  const std::string fits(CREDENTIAL_BLOB_LIMIT - 13, 'k');
  ASSERT_TRUE(store_endpoint(store, CLEANUP_ENDPOINT_TARGET, "http://h", "m", fits, false));
  EXPECT_EQ(store.read_generic(CLEANUP_ENDPOINT_TARGET)->size(), CREDENTIAL_BLOB_LIMIT);
  window.posted.clear();

  EXPECT_EQ(store_endpoint(store, CLEANUP_ENDPOINT_TARGET, "http://h", "m", fits + "k", false), too_long);
  // A backslash is stored doubled.
  EXPECT_EQ(store_endpoint(store, CLEANUP_ENDPOINT_TARGET, "http://h", "m", std::string(1274, '\\'), false), too_long);
  EXPECT_EQ(store_endpoint(store, CLEANUP_ENDPOINT_TARGET, "http://h", "mm", "", false), too_long)
      << "the stored key with a longer model name";
  EXPECT_TRUE(credential_read(store, CLEANUP_ENDPOINT_TARGET)->key == fits);
  EXPECT_TRUE(window.posted.empty());
}

TEST_F(EndpointCommands, ARefusedChangeKeepsTheEarlierRecordAndTellsTheCode) {
  ASSERT_TRUE(store_endpoint(store, CLEANUP_ENDPOINT_TARGET, "http://localhost:1", "m", "k", false));
  window.posted.clear();
  store.refuse_changes_with(1312);

  const std::string refused = "Windows credential storage refused this (error 1312)";
  EXPECT_EQ(store_endpoint(store, CLEANUP_ENDPOINT_TARGET, "http://other", "n", "", false), std::unexpected(refused));
  EXPECT_EQ(delete_endpoint(store, CLEANUP_ENDPOINT_TARGET), std::unexpected(refused));
  EXPECT_EQ(load_endpoint_view(store, CLEANUP_ENDPOINT_TARGET).base_url, "http://localhost:1");
  EXPECT_TRUE(window.posted.empty());

  install_ui_table("fr", {{"credentials.refused", "refusé (erreur {error})"}});
  EXPECT_EQ(delete_endpoint(store, CLEANUP_ENDPOINT_TARGET), std::unexpected(std::string("refusé (erreur 1312)")));
  install_ui_table("en", {});
}

TEST_F(EndpointCommands, ClearingShowsNothingStoredEvenWhenNothingWas) {
  EXPECT_EQ(delete_endpoint(store, STT_ENDPOINT_TARGET), NOTHING_STORED);
  ASSERT_TRUE(store_endpoint(store, STT_ENDPOINT_TARGET, "https://api.example.com", "m", "k", false));
  EXPECT_EQ(delete_endpoint(store, STT_ENDPOINT_TARGET), NOTHING_STORED);
  EXPECT_FALSE(credential_read(store, STT_ENDPOINT_TARGET).has_value());
  EXPECT_EQ(window.posted, (std::vector<std::uint32_t>{MSG_SETTINGS_CHANGED, MSG_SETTINGS_CHANGED, MSG_SETTINGS_CHANGED}));
}

TEST(EndpointView, ShowsAStoredRecordNormalisedAndAnUnreadableOneAsNothing) {
  MemoryCredentialStore store;
  ASSERT_TRUE(store.write_generic(CLEANUP_ENDPOINT_TARGET, "1\nhttp://[::1]:9000/v1/\n\nqwen"));
  EXPECT_EQ(load_endpoint_view(store, CLEANUP_ENDPOINT_TARGET),
            (EndpointView{.base_url = "http://[::1]:9000", .model = "qwen", .external = false, .configured = true}));

  ASSERT_TRUE(store.write_generic(CLEANUP_ENDPOINT_TARGET, "2\nhttp://h\n\nqwen"));
  EXPECT_EQ(load_endpoint_view(store, CLEANUP_ENDPOINT_TARGET), NOTHING_STORED);
  EXPECT_EQ(endpoint_view_json(NOTHING_STORED),
            R"({"base_url":"","model":"","has_key":false,"external":false,"configured":false,"key_not_kept":false})");
}

TEST(SendsOffDevice, OnlyAnEndpointThatIsOnStoredAndExternal) {
  MemoryCredentialStore store;
  EXPECT_FALSE(sends_off_device(store, true, true)) << "nothing stored";

  ASSERT_TRUE(store_endpoint(store, CLEANUP_ENDPOINT_TARGET, "http://127.0.0.1:8080", "m", "", false));
  ASSERT_TRUE(store_endpoint(store, STT_ENDPOINT_TARGET, "https://api.example.com", "m", "", false));
  const struct {
    bool cleanup_on;
    bool stt_on;
    bool off_device;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(sends_off_device(store, c.cleanup_on, c.stt_on), c.off_device) << c.cleanup_on << c.stt_on;
  }

  ASSERT_TRUE(store_endpoint(store, CLEANUP_ENDPOINT_TARGET, "https://api.example.com", "m", "", false));
  ASSERT_TRUE(delete_endpoint(store, STT_ENDPOINT_TARGET));
  EXPECT_TRUE(sends_off_device(store, true, true));
  EXPECT_FALSE(sends_off_device(store, false, true));
  EXPECT_FALSE(sends_off_device(store, false, false));
}

TEST(ProbeStoredEndpoint, NothingStoredSendsNoRequest) {
  MemoryCredentialStore store;
  const EndpointTestResult result = probe_stored_endpoint(store, CLEANUP_ENDPOINT_TARGET);
  EXPECT_EQ(result, (EndpointTestResult{.ok = false, .code = "not_stored", .message = "nothing is stored yet"}));
  EXPECT_EQ(endpoint_test_result_json(result), R"({"ok":false,"code":"not_stored","message":"nothing is stored yet"})");
}

TEST(ProbeStoredEndpoint, AsksTheStoredEndpointWithItsKey) {
  EndpointStub endpoint;
  MemoryCredentialStore store;
  ASSERT_TRUE(credential_write(store, STT_ENDPOINT_TARGET, {.base_url = endpoint.url("/v1/"), .model = "m", .key = "sk-9"}));

  endpoint.answer_with({.status = 200, .body = R"({"data":[]})"});
  const EndpointTestResult ok = probe_stored_endpoint(store, STT_ENDPOINT_TARGET);
  EXPECT_EQ(ok, (EndpointTestResult{.ok = true, .code = "ok", .message = "answered, and accepted the key"}));
  EXPECT_EQ(endpoint.last().path, "/v1/models");
  EXPECT_TRUE(header_value(endpoint.last().headers, "Authorization") == "Bearer sk-9");

  endpoint.answer_with({.status = 401, .body = ""});
  const EndpointTestResult rejected = probe_stored_endpoint(store, STT_ENDPOINT_TARGET);
  EXPECT_FALSE(rejected.ok);
  EXPECT_EQ(rejected.code, "rejected_key");
  EXPECT_EQ(endpoint_test_result_json(rejected).find("sk-9"), std::string::npos);
}

TEST(ProbeStoredEndpoint, NoAnswerFromAClosedPort) {
  MemoryCredentialStore store;
  {
    const EndpointStub gone;
    ASSERT_TRUE(store_endpoint(store, CLEANUP_ENDPOINT_TARGET, gone.url(), "m", "", false));
  }
  const EndpointTestResult result = probe_stored_endpoint(store, CLEANUP_ENDPOINT_TARGET);
  EXPECT_EQ(result, (EndpointTestResult{.ok = false,
                                        .code = "no_answer",
                                        .message = "nothing answered; check the host, the port, and whether the "
                                                   "server is running"}));
}

}  // namespace
}  // namespace sprelo
