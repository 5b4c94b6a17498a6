#include "core/byo/chat.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text/strict_json.h"
#include "core/text/unicode.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view CHAT_PATH = "/v1/chat/completions";
constexpr std::string_view TERMS_LEAD = "\n\nSpell these terms exactly as written if they occur: ";

// The message of one choice of a chat answer.
struct ResponseMessage {
  std::optional<std::string> content;
  std::optional<std::string> reasoning;
};

std::string chat_request_body(const EndpointClient& client, std::string_view system_text, std::string_view user_text,
                              std::uint32_t max_tokens) {
  const auto message = [](std::string_view role, std::string_view content) {
    Json m = Json::object();
    m["role"] = role;
    m["content"] = content;
    return m;
  };
  Json body = Json::object();
  body["model"] = client.model;
  body["messages"] = Json::array({message("system", system_text), message("user", user_text)});
  body["temperature"] = 0.0f;
  body["max_tokens"] = max_tokens;
  body["stream"] = false;
  if (client.thinking_off) body["chat_template_kwargs"] = Json::object({{"enable_thinking", false}});
  // A transcript is not always valid UTF-8; a broken sequence goes out as U+FFFD.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A text member that may be missing or null (both absent); false when it has another type.
bool read_optional_text(const JsonValue& record, std::string_view name, std::optional<std::string>& out) {
  const JsonValue* value = record.find(name);
  if (value == nullptr || value->kind() == JsonValue::Kind::Null) return true;
  if (value->kind() != JsonValue::Kind::String) return false;
  out = value->text();
  return true;
}

// The message of every choice, or nothing when the body does not read as a
// chat answer: not JSON, a member repeated, `choices` or a `message` missing,
// or a member of the wrong type.
std::optional<std::vector<ResponseMessage>> read_chat_response(std::string_view body) {
  const auto root = parse_json(body, DuplicateKeys::Refuse);
  if (!root || root->kind() != JsonValue::Kind::Object) return std::nullopt;
  const JsonValue* choices = root->find("choices");
  if (choices == nullptr || choices->kind() != JsonValue::Kind::Array) return std::nullopt;
  std::vector<ResponseMessage> messages;
  for (const auto& choice : choices->elements()) {
    if (choice.kind() != JsonValue::Kind::Object) return std::nullopt;
    const JsonValue* message = choice.find("message");
    if (message == nullptr || message->kind() != JsonValue::Kind::Object) return std::nullopt;
    ResponseMessage read;
    if (!read_optional_text(*message, "content", read.content) ||
        !read_optional_text(*message, "reasoning", read.reasoning)) {
      return std::nullopt;
    }
    messages.push_back(std::move(read));
  }
  return messages;
}

bool is_blank(const std::optional<std::string>& text) { return !text || trim_white_space(*text).empty(); }

// Reasoning never passes as the answer: a message whose only text is
// reasoning, in its own member or in blocks of the content, is ReasoningOnly.
ChatOutcome outcome_of_message(const ResponseMessage& message) {
  const bool has_reasoning = !is_blank(message.reasoning);
  if (is_blank(message.content)) return has_reasoning ? ChatOutcome::reasoning_only() : ChatOutcome::empty();
  std::string answer = strip_reasoning_blocks(*message.content);
  if (!answer.empty()) return ChatOutcome::text(std::move(answer));
  const bool mentions_think = message.content->contains("think");
  return has_reasoning || mentions_think ? ChatOutcome::reasoning_only() : ChatOutcome::empty();
}

}  // namespace

std::string build_cleanup_prompt(std::string_view base_prompt, std::span<const std::string> terms) {
  std::string prompt(base_prompt);
  if (terms.empty()) return prompt;
  prompt += TERMS_LEAD;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i > 0) prompt += ", ";
    prompt += terms[i];
  }
  prompt += '.';
  return prompt;
}

std::string strip_reasoning_blocks(std::string_view text) {
  constexpr std::pair<std::string_view, std::string_view> TAG_PAIRS[] = {
      {"<think>", "</think>"},
      {"<reasoning>", "</reasoning>"},
  };
  std::string out(text);
  for (const auto& [open, close] : TAG_PAIRS) {
    while (true) {
      const std::size_t start = out.find(open);
      if (start == std::string::npos) break;
      const std::size_t end = out.find(close, start);
      if (end == std::string::npos) {
        out.erase(start);
        break;
      }
      out.erase(start, end + close.size() - start);
    }
  }
  return std::string(trim_white_space(out));
}

ChatOutcome chat_via_endpoint(const HttpAgent& agent, const EndpointClient& client, std::string_view system_text,
                              std::string_view user_text, std::uint32_t max_tokens) {
  HttpRequest request = endpoint_request(client, HttpMethod::Post, CHAT_PATH);
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = chat_request_body(client, system_text, user_text, max_tokens);

  const auto answer = ask_endpoint(agent, request, BodyRead::Success);
  if (!answer) return ChatOutcome::unreachable(answer.error());
  if (auto failed = outcome_for_failed_status(answer->head.status)) return *std::move(failed);
  if (!answer->body) return ChatOutcome::protocol();
  const auto messages = read_chat_response(*answer->body);
  if (!messages) return ChatOutcome::protocol();
  if (messages->empty()) return ChatOutcome::empty();
  return outcome_of_message(messages->front());
}

ChatOutcome cleanup_via_endpoint(const EndpointClient& client, std::string_view text) {
  const auto scalars = static_cast<std::uint64_t>(std::ranges::distance(Utf8Scalars(text)));
  const auto max_tokens = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(scalars, 96, 2048) + 1024);
  return chat_via_endpoint(client.agent, client, client.system_prompt, text, max_tokens);
}

// The endpoint client cleans up through the chat request: this is where the
// client meets the chat, so the client module needs nothing of this one.
ChatOutcome EndpointClient::clean(std::string_view text) const { return cleanup_via_endpoint(*this, text); }

}  // namespace sprelo
