/*
 * Drives the chat client against local servers and checks how each reply, HTTP status, broken
 * exchange, redirect and oversized body maps onto a ChatOutcome. EndpointStub serves canned
 * answers and records the requests it gets, while RawHttpServer runs a script over a raw
 * connection, so a test can cut a reply short, stall it or close it. The helpers fix one client
 * configuration and one chat call, so each case varies only the answer or the server's behaviour.
 * Other tests pin the request body sent, the reasoning-stripping and prompt-building helpers, and
 * the token limit the cleanup backend picks.
 */
#include "core/byo/chat.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <format>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/byo_printers.h"
#include "tests/support/endpoint_stub.h"
#include "tests/support/raw_http_server.h"

namespace sprelo {
namespace {

using testing::EndpointStub;
using testing::header_value;
using testing::RawConnection;
using testing::RawHttpServer;

// Time-out for the case that must end by waiting; it is small so the suite does not sit idle.
constexpr std::uint64_t SHORT_TIMEOUT_MS = 300;

// The request-body expectations below compare against these values: model "repair-model", system
// prompt "Repair the transcript." and a 5 s time-out. Every client here has external set to false.
EndpointClient client_for(std::string base_url, std::optional<std::string> key = std::nullopt,
                          bool thinking_off = false, std::uint64_t timeout_ms = 5000) {
  return new_endpoint_client(std::move(base_url), "repair-model", std::move(key), timeout_ms, /*external=*/false,
                             thinking_off, "Repair the transcript.");
}

// The default max_tokens of 1120 is the value the second request in SendsOneChatCompletionRequest
// expects in its body.
ChatOutcome chat(const EndpointClient& client, std::uint32_t max_tokens = 1120) {
  return chat_via_endpoint(client.agent, client, "Repair the transcript.", "um hello", max_tokens);
}

// Wraps a message object in a reply with one choice: {"content":"Hi."} becomes
// {"choices":[{"message":{"content":"Hi."}}]}.
std::string answer_with_message(const std::string& message) {
  return R"({"choices":[{"message":)" + message + "}]}";
}

// The cases show the rules. A closed <think> block is cut along with its contents, and an unclosed
// one cuts everything after it. A stray closing tag stays. Tags match only in lower case and with
// no inner space, and the result is trimmed. Think blocks go first, so a reasoning block nested
// inside one disappears with it.
TEST(StripReasoningBlocks, RemovesThinkThenReasoningBlocks) {
  const struct {
    std::string text;
    std::string stripped;
  } cases[] = {
      {"<think>the user wants a greeting</think>Hello there.", "Hello there."},
      {"Hello there. <think>unfinished thoughts", "Hello there."},
      {"<think>one</think>a<think>two</think>b", "ab"},
      {"</think>tail", "</think>tail"},
      {"a</think>b<think>c</think>d", "a</think>bd"},
      {"<reasoning>r</reasoning>  fine  ", "fine"},
      {"<reasoning>never closed", ""},
      {"a<think>b<reasoning>c</reasoning>d</think>e", "ae"},
      {"x<reasoning>r</reasoning>y<think>t</think>z", "xyz"},
      {"<THINK>shouted</THINK>", "<THINK>shouted</THINK>"},
      {"<think >spaced</think >", "<think >spaced</think >"},
      {"  plain text \n", "plain text"},
  };
  // Prints the input after a failure so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(strip_reasoning_blocks(c.text), c.stripped) << c.text;
}

// An empty term list leaves the prompt unchanged. Otherwise the terms follow a blank line, joined
// with ", " and closed with a full stop, and non-Latin terms are kept as written.
TEST(BuildCleanupPrompt, AppendsTheTermsToSpellWhenThereAreAny) {
  EXPECT_EQ(build_cleanup_prompt("Repair.", {}), "Repair.");
  const std::vector<std::string> terms = {"Sprelo", "Kubernetes", "کراچی"};
  EXPECT_EQ(build_cleanup_prompt("Repair.", terms),
            "Repair.\n\nSpell these terms exactly as written if they occur: Sprelo, Kubernetes, کراچی.");
}

// Any 2xx is read as a reply and only the first choice's content is used. Yet every choice must
// carry a message, and content must be a string or null and appear once. A blank result is Empty
// unless a non-blank reasoning field or a think block was present, which makes it ReasoningOnly; a
// lone reasoning block with no reasoning field still counts as Empty. 401 and 403 are AuthRejected
// and 429 is RateLimited whatever the body; any other non-2xx status is Protocol.
TEST(ChatViaEndpoint, ClassifiesEveryAnswer) {
  const struct {
    const char* what;
    int status;
    std::string body;
    ChatOutcome outcome;
  } cases[] = {
      {"text", 200, answer_with_message(R"({"content":"  Hello there.  "})"), ChatOutcome::text("Hello there.")},
      {"other 2xx", 201, answer_with_message(R"({"content":"Hi."})"), ChatOutcome::text("Hi.")},
      {"members not named are ignored", 200,
       R"({"id":"c1","choices":[{"index":0,"message":{"role":"assistant","content":"Ok."},"finish_reason":"stop"}],"usage":{"total_tokens":3}})",
       ChatOutcome::text("Ok.")},
      {"first choice only", 200, R"({"choices":[{"message":{"content":"first"}},{"message":{"content":"second"}}]})",
       ChatOutcome::text("first")},
      {"text after a think block", 200, answer_with_message(R"({"content":"<think>hm</think> Hi.","reasoning":"hm"})"),
       ChatOutcome::text("Hi.")},
      {"no choices", 200, R"({"choices":[]})", ChatOutcome::empty()},
      {"null content, no reasoning", 200, answer_with_message(R"({"content":null})"), ChatOutcome::empty()},
      {"blank content, blank reasoning", 200, answer_with_message(R"({"content":" \n","reasoning":"  "})"),
       ChatOutcome::empty()},
      {"only a reasoning block", 200, answer_with_message(R"({"content":"<reasoning>r</reasoning>"})"),
       ChatOutcome::empty()},
      {"null content, reasoning", 200, answer_with_message(R"({"content":null,"reasoning":"Let me see."})"),
       ChatOutcome::reasoning_only()},
      {"only a think block", 200, answer_with_message(R"({"content":"<think>hm</think>"})"),
       ChatOutcome::reasoning_only()},
      {"an unclosed think block", 200, answer_with_message(R"({"content":"<think>the user"})"),
       ChatOutcome::reasoning_only()},
      {"reasoning block beside reasoning", 200,
       answer_with_message(R"({"content":"<reasoning>r</reasoning>","reasoning":"r"})"), ChatOutcome::reasoning_only()},
      {"missing choices", 200, "{}", ChatOutcome::protocol()},
      {"missing message", 200, R"({"choices":[{}]})", ChatOutcome::protocol()},
      {"a later choice without message", 200, R"({"choices":[{"message":{"content":"a"}},{}]})",
       ChatOutcome::protocol()},
      {"content of the wrong type", 200, answer_with_message(R"({"content":["a"]})"), ChatOutcome::protocol()},
      {"content twice", 200, answer_with_message(R"({"content":"a","content":"b"})"), ChatOutcome::protocol()},
      {"choices not an array", 200, R"({"choices":{}})", ChatOutcome::protocol()},
      {"not JSON", 200, "<html>hello</html>", ChatOutcome::protocol()},
      {"JSON cut short", 200, R"({"choices":[{"message":{"content":"Hel)", ChatOutcome::protocol()},
      {"401", 401, answer_with_message(R"({"content":"Hi."})"), ChatOutcome::auth_rejected()},
      {"403", 403, "", ChatOutcome::auth_rejected()},
      {"429", 429, answer_with_message(R"({"content":"Hi."})"), ChatOutcome::rate_limited()},
      {"404", 404, "", ChatOutcome::protocol()},
      {"503", 503, answer_with_message(R"({"content":"Hi."})"), ChatOutcome::protocol()},
  };
  // One stub and one client serve all cases; answer_with replaces the canned reply before each
  // call.
  EndpointStub endpoint;
  const auto client = client_for(endpoint.url());
  for (const auto& c : cases) {
    endpoint.answer_with({.status = c.status, .body = c.body});
    EXPECT_EQ(chat(client), c.outcome) << c.what;
  }
}

TEST(ChatViaEndpoint, SendsOneChatCompletionRequest) {
  EndpointStub endpoint;
  endpoint.answer_with({.body = answer_with_message(R"({"content":"Hi."})")});

  // The key "sk-test" and max_tokens 1524 are passed explicitly so both can be seen in the
  // recorded request.
  ASSERT_EQ(chat(client_for(endpoint.url(), "sk-test"), 1524), ChatOutcome::text("Hi."));
  auto received = endpoint.last();
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.path, "/v1/chat/completions");
  EXPECT_EQ(header_value(received.headers, "Authorization"), "Bearer sk-test");
  EXPECT_EQ(header_value(received.headers, "Content-Type"), "application/json");
  // Parsing into ordered_json and dumping again normalises spacing but keeps keys in the order
  // they were sent, so the comparison checks field order as well as values.
  EXPECT_EQ(nlohmann::ordered_json::parse(received.body).dump(),
            R"({"model":"repair-model","messages":[{"role":"system","content":"Repair the transcript."},)"
            R"({"role":"user","content":"um hello"}],"temperature":0.0,"max_tokens":1524,"stream":false})");

  // Without a key there is no authorisation header; with thinking off the
  // template arguments close the body.
  ASSERT_EQ(chat(client_for(endpoint.url(), std::nullopt, /*thinking_off=*/true)), ChatOutcome::text("Hi."));
  received = endpoint.last();
  EXPECT_EQ(header_value(received.headers, "Authorization"), std::nullopt);
  EXPECT_EQ(nlohmann::ordered_json::parse(received.body).dump(),
            R"({"model":"repair-model","messages":[{"role":"system","content":"Repair the transcript."},)"
            R"({"role":"user","content":"um hello"}],"temperature":0.0,"max_tokens":1120,"stream":false,)"
            R"("chat_template_kwargs":{"enable_thinking":false}})");
  // Two chats made exactly two requests, so nothing was retried or sent twice.
  EXPECT_EQ(endpoint.count(), 2);
}

TEST(ChatViaEndpoint, PostsToTheSamePathWhateverTrailingSlashesTheBaseUrlKept) {
  EndpointStub endpoint;
  endpoint.answer_with({.body = answer_with_message(R"({"content":"Hi."})")});
  // Each suffix is appended to the stub's URL, and every one must still reach the same chat path
  // without doubled slashes.
  for (const std::string suffix : {"", "/", "///"}) {
    ASSERT_EQ(chat(client_for(endpoint.url(suffix))), ChatOutcome::text("Hi.")) << suffix;
    EXPECT_EQ(endpoint.last().path, "/v1/chat/completions") << suffix;
  }
}

TEST(ChatViaEndpoint, EndsAsUnreachableOrProtocolWhenTheExchangeBreaks) {
  // The head promises 200 bytes but only a fragment follows, so the body falls short of its
  // declared length.
  const std::string unfinished_ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n{\"choices\":";
  // A server that closes the connection ends the exchange long before its
  // bound; one that stalls after its head gives a loaded machine seconds to
  // send that head first.
  constexpr std::uint64_t CLOSED_TIMEOUT_MS = 60'000;
  constexpr std::uint64_t STALLED_TIMEOUT_MS = 3'000;
  const struct {
    const char* what;
    std::uint64_t timeout_ms;
    RawHttpServer::Script script;
    ChatOutcome outcome;
  } cases[] = {
      {"closed before the head", CLOSED_TIMEOUT_MS, [](RawConnection& c) { c.read_request(); },
       ChatOutcome::unreachable()},
      {"no answer in time", SHORT_TIMEOUT_MS,
       [](RawConnection& c) {
         c.read_request();
         // The connection stays open with no answer, so only the 300 ms time-out ends the
         // exchange, before any head has arrived.
         c.stall();
       },
       ChatOutcome::unreachable()},
      {"body cut short", CLOSED_TIMEOUT_MS, [&](RawConnection& c) {
         c.read_request();
         // The connection closes right after the fragment, so the body ends short of its declared
         // length.
         c.send(unfinished_ok);
       },
       ChatOutcome::protocol()},
      {"body stalled", STALLED_TIMEOUT_MS, [&](RawConnection& c) {
         c.read_request();
         c.send(unfinished_ok);
         // The head arrived first here, so the time-out that follows ends as Protocol rather than
         // Unreachable.
         c.stall();
       },
       ChatOutcome::protocol()},
      // The body of a refusal is not waited for.
      {"401 with a stalled body", STALLED_TIMEOUT_MS, [](RawConnection& c) {
         c.read_request();
         c.send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 100\r\n\r\n{");
         c.stall();
       },
       ChatOutcome::auth_rejected()},
  };
  for (const auto& c : cases) {
    RawHttpServer server(c.script);
    EXPECT_EQ(chat(client_for(server.url(), "sk-test", false, c.timeout_ms)), c.outcome) << c.what;
  }

  // The server is destroyed at the end of the inner block, so its port no longer listens and a
  // connection there is refused.
  std::uint16_t closed_port;
  {
    RawHttpServer gone([](RawConnection&) {});
    closed_port = gone.port();
  }
  EXPECT_EQ(chat(client_for(std::format("http://127.0.0.1:{}", closed_port))), ChatOutcome::unreachable());
}

// For each redirect status the Location points to a second stub that would answer well, so
// following the redirect would have produced text.
TEST(ChatViaEndpoint, NeverPostsTheDictationToAnotherOrigin) {
  EndpointStub elsewhere;
  elsewhere.answer_with({.body = answer_with_message(R"({"content":"Another host's words."})")});
  EndpointStub endpoint;
  const auto client = client_for(endpoint.url(), "sk-secret");
  for (const int status : {301, 302, 303, 307, 308}) {
    endpoint.answer_with({.status = status, .body = "", .headers = {{"Location", elsewhere.url("/v1/chat/completions")}}});
    const ChatOutcome outcome = chat(client);
    EXPECT_EQ(outcome, ChatOutcome::unreachable()) << status;
    // The log learns where the answer pointed, and never the key.
    EXPECT_TRUE(outcome.reason().contains(elsewhere.url("/v1/chat/completions"))) << status << ": " << outcome.reason();
    EXPECT_FALSE(outcome.reason().contains("sk-secret")) << status;
  }
  // The other stub never got a request.
  EXPECT_EQ(elsewhere.count(), 0);
}

// Pins the body bound. A reply of exactly ENDPOINT_MAX_BODY_BYTES is read. One MiB more is a
// Protocol failure whether its length was announced in Content-Length or only learned from chunks.
TEST(ChatViaEndpoint, AnAnswerOver8MiBIsAProtocolFailure) {
  // A good answer of `bytes` bytes in all, filled up with white space after it.
  const auto padded_answer = [](std::size_t bytes) {
    const std::string answer = answer_with_message(R"({"content":"Hi."})");
    // Trailing white space keeps the JSON valid. `bytes` must be at least the answer's own length,
    // because the subtraction is unsigned.
    return answer + std::string(bytes - answer.size(), ' ');
  };
  const std::string over = padded_answer(ENDPOINT_MAX_BODY_BYTES + (1 << 20));
  const struct {
    const char* what;
    RawHttpServer::Script script;
    ChatOutcome outcome;
  } cases[] = {
      {"8 MiB in all", [&](RawConnection& c) {
         c.read_request();
         const std::string body = padded_answer(ENDPOINT_MAX_BODY_BYTES);
         c.send(std::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", body.size(), body));
       },
       ChatOutcome::text("Hi.")},
      {"9 MiB announced", [&](RawConnection& c) {
         c.read_request();
         c.send(std::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", over.size(), over));
       },
       ChatOutcome::protocol()},
      {"9 MiB in chunks", [&](RawConnection& c) {
         c.read_request();
         c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
         // Sends 64 KiB chunks, each prefixed by its size in hex as chunked encoding requires; a
         // zero-size chunk ends the body.
         for (std::size_t at = 0; at < over.size(); at += 65536) {
           const std::string_view chunk = std::string_view(over).substr(at, 65536);
           c.send(std::format("{:x}\r\n{}\r\n", chunk.size(), chunk));
         }
         c.send("0\r\n\r\n");
       },
       ChatOutcome::protocol()},
  };
  for (const auto& c : cases) {
    RawHttpServer server(c.script);
    // A 60 s time-out means the large bodies are judged by their size, not cut off by time.
    EXPECT_EQ(chat(client_for(server.url(), std::nullopt, false, 60000)), c.outcome) << c.what;
  }
}

// The limit grows with the text but stays within bounds: 10 characters get 1120, 500 get 1524, and
// 5000 are held at 3072.
TEST(CleanupViaEndpoint, SendsTheClientsPromptWithATokenLimitBoundedBothWays) {
  const struct {
    std::string text;
    std::uint32_t max_tokens;
  } cases[] = {
      {std::string(10, 'a'), 1120},
      {std::string(500, 'a'), 1524},
      {std::string(5000, 'a'), 3072},
      // Counted in characters, not bytes: 500 Urdu letters are 1,000 bytes.
      {[] {
         std::string urdu;
         for (int i = 0; i < 500; ++i) urdu += "ک";
         return urdu;
       }(),
       1524},
  };
  EndpointStub endpoint;
  endpoint.answer_with({.body = answer_with_message(R"({"content":"Fixed."})")});
  const auto client = client_for(endpoint.url());
  // Calling through a CleanupBackend reference checks that this interface reaches EndpointClient's
  // clean.
  const CleanupBackend& backend = client;
  for (const auto& c : cases) {
    EXPECT_EQ(backend.clean(c.text), ChatOutcome::text("Fixed."));
    const auto body = nlohmann::ordered_json::parse(endpoint.last().body);
    // The size printed on failure is the byte count, which differs from the character count in the
    // Urdu case.
    EXPECT_EQ(body["max_tokens"], c.max_tokens) << c.text.size();
    EXPECT_EQ(body["messages"][0]["content"], "Repair the transcript.");
    EXPECT_EQ(body["messages"][1]["content"], c.text);
  }
}

}  // namespace
}  // namespace sprelo
