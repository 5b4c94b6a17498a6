// The Credential Manager as the credential store, for real: Wine keeps its
// credentials in the prefix's registry. Keys are never printed: records are
// compared with EXPECT_TRUE.

#include <gtest/gtest.h>
#include <windows.h>
#include <wincred.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "winshell/credentials.h"
#include "winshell/endpoints.h"

namespace sprelo {
namespace {

using namespace std::string_literals;

// A target of its own per test, so that no test sees another's credential.
std::string test_target() {
  return std::string("Sprelo/test-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(Win32CredentialStore, WritesReadsReplacesAndDeletesGenericCredentials) {
  const auto store = system_credential_store();
  const std::string target = test_target();
  // Any bytes come back as written: no terminating NUL is added or expected.
  const std::string first = "1\nhttp://a\n\0\xff key\nmodel"s;
  const std::string second = "1\nhttp://b\n\nother model";

  EXPECT_EQ(store->read_generic(target), std::nullopt);
  ASSERT_TRUE(store->write_generic(target, first).has_value());
  EXPECT_TRUE(store->read_generic(target) == first);
  ASSERT_TRUE(store->write_generic(target, second).has_value());
  EXPECT_EQ(store->read_generic(target), second);
  EXPECT_TRUE(store->delete_generic(target).has_value());
  EXPECT_EQ(store->read_generic(target), std::nullopt);
  EXPECT_EQ(store->delete_generic(target), std::unexpected(CREDENTIAL_NOT_FOUND));
  EXPECT_TRUE(credential_delete(*store, target).has_value());
}

TEST(Win32CredentialStore, StoresAGenericCredentialWithNothingBesideTheBlob) {
  const auto store = system_credential_store();
  const std::string target = test_target();
  ASSERT_TRUE(store->write_generic(target, "1\nhttp://a\n\nm").has_value());

  const std::wstring name(target.begin(), target.end());
  PCREDENTIALW credential = nullptr;
  ASSERT_TRUE(CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &credential)) << GetLastError();
  EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(credential->Flags, 0u);
  EXPECT_EQ(std::wstring(credential->TargetName), name);
  EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_EQ(credential->Comment, nullptr);
  EXPECT_EQ(credential->UserName, nullptr);
  EXPECT_EQ(credential->TargetAlias, nullptr);
  EXPECT_EQ(credential->AttributeCount, 0u);
  CredFree(credential);
  EXPECT_TRUE(store->delete_generic(target).has_value());
}

TEST(Win32CredentialStore, KeepsEndpointRecordsExactly) {
  const auto store = system_credential_store();
  const std::string target = test_target();
  const EndpointRecord record{.base_url = "https://example.com/a\\b", .model = "m\nx", .key = "sk-\\n\n\\"};
  ASSERT_TRUE(credential_write(*store, target, record).has_value());
  EXPECT_TRUE(credential_read(*store, target) == record);
  ASSERT_TRUE(credential_delete(*store, target).has_value());
  EXPECT_EQ(credential_read(*store, target), std::nullopt);
}

// The largest record the Credential Manager keeps is stored; one byte more is
// refused with our own words rather than the system's "error 87".
TEST(Win32CredentialStore, KeepsTheLargestRecordAndRefusesALongerOneWithAText) {
  const auto store = system_credential_store();
  const std::string target = test_target();
  // "1\nhttp://h\n{key}\nm" holds 13 bytes besides the key.
  const std::string fits(CREDENTIAL_BLOB_LIMIT - 13, 'k');
  const auto saved = store_endpoint(*store, target, "http://h", "m", fits, false);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(store->read_generic(target)->size(), CREDENTIAL_BLOB_LIMIT);

  const auto refused = store_endpoint(*store, target, "http://h", "m", fits + "k", false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "the endpoint is too long to store: its address, key and model name together can hold at most 2560 bytes");
  EXPECT_TRUE(credential_read(*store, target)->key == fits);
  EXPECT_TRUE(credential_delete(*store, target).has_value());
}

TEST(Win32CredentialStore, CarriesTheEndpointCommands) {
  const auto store = system_credential_store();
  for (const std::string_view target : {CLEANUP_ENDPOINT_TARGET, STT_ENDPOINT_TARGET}) {
    SCOPED_TRACE(target);
    const auto saved = store_endpoint(*store, target, " http://127.0.0.1:8080/v1/ ", " llama 3 ", "sk-secret", false);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*saved, (EndpointView{.base_url = "http://127.0.0.1:8080",
                                    .model = "llama 3",
                                    .has_key = true,
                                    .external = false,
                                    .configured = true}));
    // A blank key keeps the stored one for the same address, not for another;
    // the clear-key choice removes it.
    EXPECT_EQ(store_endpoint(*store, target, "http://127.0.0.1:8080/other", "big", "", false),
              (EndpointView{.base_url = "http://127.0.0.1:8080/other",
                            .model = "big",
                            .has_key = true,
                            .external = false,
                            .configured = true}));
    EXPECT_TRUE(credential_read(*store, target) ==
                (EndpointRecord{.base_url = "http://127.0.0.1:8080/other", .model = "big", .key = "sk-secret"}));
    EXPECT_EQ(store_endpoint(*store, target, "https://api.example.com", "big", "", false),
              (EndpointView{.base_url = "https://api.example.com",
                            .model = "big",
                            .has_key = false,
                            .external = true,
                            .configured = true,
                            .key_not_kept = true}));
    EXPECT_TRUE(credential_read(*store, target) ==
                (EndpointRecord{.base_url = "https://api.example.com", .model = "big", .key = std::nullopt}));
    const auto cleared = store_endpoint(*store, target, "https://api.example.com", "big", "sk-new", true);
    ASSERT_TRUE(cleared.has_value()) << cleared.error();
    EXPECT_FALSE(cleared->has_key);
    EXPECT_EQ(delete_endpoint(*store, target), EndpointView{});
    EXPECT_EQ(load_endpoint_view(*store, target), EndpointView{});
    EXPECT_EQ(delete_endpoint(*store, target), EndpointView{});
  }
}

}  // namespace
}  // namespace sprelo
