#include "winshell/credentials.h"

#include <gtest/gtest.h>

#include <string>

#include "winshell/standin/memory_credential_store.h"

// Records hold keys: they are compared with EXPECT_TRUE so that a failure
// never prints one.

namespace sprelo {
namespace {

TEST(EndpointRecordText, IsFourLinesWithTheFieldsEscaped) {
  const struct {
    EndpointRecord record;
    std::string blob;
  } cases[] = {
      {{.base_url = "http://127.0.0.1:8080", .model = "llama", .key = std::nullopt}, "1\nhttp://127.0.0.1:8080\n\nllama"},
      {{.base_url = "https://api.example.com", .model = "gpt-x", .key = "sk-1"}, "1\nhttps://api.example.com\nsk-1\ngpt-x"},
      // A backslash is doubled before line feeds are escaped, so "\n" typed
      // literally and a real line feed stay apart.
      {{.base_url = "http://h", .model = "m\nx", .key = "a\\nb\nc\\"}, "1\nhttp://h\na\\\\nb\\nc\\\\\nm\\nx"},
      {{.base_url = "", .model = "", .key = std::nullopt}, "1\n\n\n"},
  };
  for (const auto& c : cases) {
    const std::string blob = encode_endpoint_record(c.record);
    EXPECT_TRUE(blob == c.blob) << "blob of the record for " << c.record.base_url;
    EXPECT_EQ(encoded_endpoint_record_size(c.record), c.blob.size()) << "size of the record for " << c.record.base_url;
    const auto decoded = decode_endpoint_record(blob);
    EXPECT_TRUE(decoded == c.record) << "round trip of the record for " << c.record.base_url;
  }
}

TEST(EndpointRecordText, ReadsTheStoredTextLeniently) {
  // A lone backslash or an unknown escape passes unchanged; everything after
  // the third line feed is the model.
  const auto decoded = decode_endpoint_record("1\nhttp://h\\x\\\nk\\t\nm\nmore");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->base_url, "http://h\\x\\");
  EXPECT_EQ(decoded->model, "m\nmore");
  EXPECT_TRUE(decoded->key == "k\\t");
}

TEST(EndpointRecordText, MalformedTextsReadAsNothingStored) {
  const std::string_view blobs[] = {
      "",
      "1",
      "1\nhttp://h\nkey",          // three lines
      "2\nhttp://h\nkey\nmodel",   // another version
      " 1\nhttp://h\nkey\nmodel",  // the version line must be exactly "1"
      "1\r\nhttp://h\nkey\nmodel",
      "1\nhttp://h\xff\nkey\nmodel",  // not UTF-8
  };
  for (const std::string_view blob : blobs) {
    EXPECT_FALSE(decode_endpoint_record(blob).has_value()) << "blob " << ::testing::PrintToString(std::string(blob));
  }
}

TEST(Credentials, WriteReadAndDeleteByTarget) {
  MemoryCredentialStore store;
  const EndpointRecord record{.base_url = "http://127.0.0.1:8080", .model = "llama", .key = "sk-\\n"};
  EXPECT_FALSE(credential_read(store, CLEANUP_ENDPOINT_TARGET).has_value());

  ASSERT_TRUE(credential_write(store, CLEANUP_ENDPOINT_TARGET, record).has_value());
  EXPECT_TRUE(credential_read(store, CLEANUP_ENDPOINT_TARGET) == record);
  EXPECT_FALSE(credential_read(store, STT_ENDPOINT_TARGET).has_value());

  ASSERT_TRUE(credential_delete(store, CLEANUP_ENDPOINT_TARGET).has_value());
  EXPECT_FALSE(credential_read(store, CLEANUP_ENDPOINT_TARGET).has_value());
  // Deleting what is not there is no failure.
  EXPECT_TRUE(credential_delete(store, CLEANUP_ENDPOINT_TARGET).has_value());
}

TEST(Credentials, RefusalsGiveTheSystemErrorCode) {
  MemoryCredentialStore store;
  ASSERT_TRUE(credential_write(store, STT_ENDPOINT_TARGET, {.base_url = "http://h", .model = "m", .key = {}}));
  store.refuse_changes_with(5);
  EXPECT_EQ(credential_write(store, STT_ENDPOINT_TARGET, {.base_url = "http://g", .model = "m", .key = {}}),
            std::unexpected(5u));
  EXPECT_EQ(credential_delete(store, STT_ENDPOINT_TARGET), std::unexpected(5u));
  EXPECT_EQ(credential_read(store, STT_ENDPOINT_TARGET)->base_url, "http://h");
}

}  // namespace
}  // namespace sprelo
