#include "core/byo/transcribe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/speech/wav.h"
#include "tests/support/byo_printers.h"
#include "tests/support/endpoint_stub.h"
#include "tests/support/raw_http_server.h"

namespace sprelo {
namespace {

using testing::EndpointStub;
using testing::RawConnection;
using testing::RawHttpServer;

const std::string BOUNDARY = "----sprelo-boundary-8f2a1c";

std::string u16(std::uint16_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v & 0xffff)) + u16(static_cast<std::uint16_t>(v >> 16)); }
std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string canonical_header(std::uint32_t samples) {
  return "RIFF" + u32(36 + 2 * samples) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(16000) + u32(32000) +
         u16(2) + u16(16) + "data" + u32(2 * samples);
}

EndpointClient client_for(std::string base_url, std::optional<std::string> key = std::nullopt,
                          std::uint64_t timeout_ms = 5000) {
  return new_endpoint_client(std::move(base_url), "whisper-1", std::move(key), timeout_ms, /*external=*/true,
                             /*thinking_off=*/false, "");
}

TEST(EncodeWav, WritesACanonicalMono16kHeaderAndClampedSamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> samples = {1.0f, -1.0f, 0.5f, -0.5f, 0.0f, nan, 2.0f, -3.0f, inf, -inf, 0.00002f};
  const std::int16_t expected[] = {32767, -32767, 16383, -16383, 0, 0, 32767, -32767, 32767, -32767, 0};

  std::string wanted = canonical_header(static_cast<std::uint32_t>(samples.size()));
  for (std::int16_t s : expected) wanted += u16(static_cast<std::uint16_t>(s));
  EXPECT_EQ(as_text(encode_wav(samples)), wanted);

  EXPECT_EQ(as_text(encode_wav({})), canonical_header(0));
  EXPECT_EQ(encode_wav({}).size(), 44u);
}

TEST(EncodeWav, ReadsBackAsTheSameSound) {
  std::vector<float> tone(1600);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.8f * std::sin(static_cast<float>(i) * 0.05f);
  const auto audio = read_wav(encode_wav(tone));
  ASSERT_TRUE(audio.has_value()) << audio.error();
  EXPECT_EQ(audio->channels, 1);
  EXPECT_EQ(audio->sample_rate, 16000u);
  ASSERT_EQ(audio->samples.size(), tone.size());
  for (std::size_t i = 0; i < tone.size(); ++i) EXPECT_NEAR(audio->samples[i], tone[i], 1.0 / 16000) << i;
}

TEST(TranscribeViaEndpoint, UploadsTheWavAsAMultipartFormByteForByte) {
  RawHttpServer server([](RawConnection& c) {
    c.read_request();
    const std::string answer = R"({"text":" hi there"})";
    c.send(std::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                       answer.size(), answer));
  });
  const auto wav = encode_wav(std::vector<float>{0.25f, -0.25f});

  const auto client = client_for(server.url("/"), "sk-test");
  ASSERT_EQ(transcribe_via_endpoint(client.agent, client, wav, "ur"), ChatOutcome::text("hi there"));

  ASSERT_EQ(server.requests().size(), 1u);
  const std::string request = server.requests()[0];
  const std::size_t head_end = request.find("\r\n\r\n");
  const std::string head = request.substr(0, head_end + 2);
  const std::string body = request.substr(head_end + 4);
  EXPECT_TRUE(head.starts_with("POST /v1/audio/transcriptions HTTP/1.1\r\n")) << head;
  EXPECT_TRUE(head.contains("\r\nContent-Type: multipart/form-data; boundary=" + BOUNDARY + "\r\n")) << head;
  EXPECT_TRUE(head.contains("\r\nAuthorization: Bearer sk-test\r\n")) << head;
  EXPECT_EQ(body, "--" + BOUNDARY + "\r\n" +
                      "Content-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n"
                      "--" + BOUNDARY + "\r\n" +
                      "Content-Disposition: form-data; name=\"language\"\r\n\r\nur\r\n"
                      "--" + BOUNDARY + "\r\n" +
                      "Content-Disposition: form-data; name=\"response_format\"\r\n\r\njson\r\n"
                      "--" + BOUNDARY + "\r\n" +
                      "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                      "Content-Type: audio/wav\r\n\r\n" +
                      as_text(wav) + "\r\n--" + BOUNDARY + "--\r\n");
}

TEST(TranscribeViaEndpoint, AFormServerReadsTheFieldsAndTheFile) {
  EndpointStub endpoint;
  endpoint.answer_with({.body = R"({"text":"ok"})"});
  const auto wav = encode_wav(std::vector<float>(3200, 0.1f));
  const auto client = client_for(endpoint.url());

  ASSERT_EQ(transcribe_via_endpoint(client.agent, client, wav, "en"), ChatOutcome::text("ok"));
  auto form = endpoint.last().form;
  EXPECT_EQ(form.get_field("model"), "whisper-1");
  EXPECT_EQ(form.get_field("language"), "en");
  EXPECT_EQ(form.get_field("response_format"), "json");
  ASSERT_TRUE(form.has_file("file"));
  EXPECT_EQ(form.get_file("file").filename, "audio.wav");
  EXPECT_EQ(form.get_file("file").content_type, "audio/wav");
  EXPECT_EQ(form.get_file("file").content, as_text(wav));
  EXPECT_EQ(testing::header_value(endpoint.last().headers, "Authorization"), std::nullopt);

  // Without a language the form has three parts.
  ASSERT_EQ(transcribe_via_endpoint(client.agent, client, wav, std::nullopt), ChatOutcome::text("ok"));
  form = endpoint.last().form;
  EXPECT_EQ(form.fields.size(), 2u);
  EXPECT_FALSE(form.has_field("language"));
  EXPECT_EQ(form.files.size(), 1u);
}

TEST(TranscribeViaEndpoint, ClassifiesEveryAnswer) {
  const struct {
    const char* what;
    int status;
    std::string body;
    ChatOutcome outcome;
  } cases[] = {
      {"text", 200, R"({"text":"  two words \n"})", ChatOutcome::text("two words")},
      {"text among other members", 200, R"({"task":"transcribe","text":"Hi.","duration":1.5})", ChatOutcome::text("Hi.")},
      {"only other members", 200, R"({"task":"transcribe"})", ChatOutcome::empty()},
      {"null text", 200, R"({"text":null})", ChatOutcome::empty()},
      {"blank text", 200, R"({"text":" \t "})", ChatOutcome::empty()},
      {"not JSON", 200, "hello", ChatOutcome::protocol()},
      {"text of the wrong type", 200, R"({"text":7})", ChatOutcome::protocol()},
      {"text twice", 200, R"({"text":"a","text":"b"})", ChatOutcome::protocol()},
      {"401", 401, R"({"text":"a"})", ChatOutcome::auth_rejected()},
      {"403", 403, "", ChatOutcome::auth_rejected()},
      {"429", 429, R"({"text":"a"})", ChatOutcome::rate_limited()},
      {"413", 413, "", ChatOutcome::protocol()},
      {"500", 500, R"({"text":"a"})", ChatOutcome::protocol()},
      {"an answer over 8 MiB", 200, R"({"text":")" + std::string(ENDPOINT_MAX_BODY_BYTES, 'a') + R"("})",
       ChatOutcome::protocol()},
  };
  EndpointStub endpoint;
  const auto client = client_for(endpoint.url());
  const auto wav = encode_wav(std::vector<float>(160, 0.0f));
  for (const auto& c : cases) {
    endpoint.answer_with({.status = c.status, .body = c.body});
    EXPECT_EQ(transcribe_via_endpoint(client.agent, client, wav, "en"), c.outcome) << c.what;
  }

  RawHttpServer stalled([](RawConnection& c) {
    c.read_request();
    c.stall();
  });
  const auto slow = client_for(stalled.url(), std::nullopt, 300);
  EXPECT_EQ(transcribe_via_endpoint(slow.agent, slow, wav, "en"), ChatOutcome::unreachable());
}

TEST(TranscribeViaEndpoint, NeverSendsTheRecordingToAnotherOrigin) {
  EndpointStub elsewhere;
  elsewhere.answer_with({.body = R"({"text":"Another host's words."})"});
  EndpointStub endpoint;
  endpoint.answer_with({.status = 307, .body = "", .headers = {{"Location", elsewhere.url("/v1/audio/transcriptions")}}});
  const auto client = client_for(endpoint.url(), "sk-secret");

  const ChatOutcome outcome = transcribe_via_endpoint(client.agent, client, encode_wav(std::vector<float>(160)), "en");
  EXPECT_EQ(outcome, ChatOutcome::unreachable());
  EXPECT_TRUE(outcome.reason().contains(elsewhere.url("/v1/audio/transcriptions"))) << outcome.reason();
  EXPECT_EQ(elsewhere.count(), 0);
}

}  // namespace
}  // namespace sprelo
