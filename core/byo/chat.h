#pragma once
// The chat-completion request to an OpenAI-compatible endpoint, used to repair
// transcripts by the user's own clean-up endpoint and by the local server. One
// request per call, never retried; every result, however the endpoint fails or
// answers, becomes a ChatOutcome, and reasoning text never reaches the answer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/byo/client.h"
#include "core/net/http.h"

namespace sprelo {

// The system prompt of clean-up requests: the base prompt alone, or followed by
// "\n\nSpell these terms exactly as written if they occur: ", the terms joined
// by ", ", and ".".
std::string build_cleanup_prompt(std::string_view base_prompt, std::span<const std::string> terms);

// The text without "<think>...</think>" and then "<reasoning>...</reasoning>"
// blocks, trimmed; an opening tag that is never closed cuts the text off there.
std::string strip_reasoning_blocks(std::string_view text);

// POSTs one chat completion to the client's base URL + "/v1/chat/completions"
// with the system and user messages, temperature 0 and `max_tokens`, and reads
// the first choice of the answer.
ChatOutcome chat_via_endpoint(const HttpAgent& agent, const EndpointClient& client, std::string_view system_text,
                              std::string_view user_text, std::uint32_t max_tokens);

// One repair of `text` with the client's system prompt and a token limit of
// min(max(n, 96), 2048) + 1024 for a text of n Unicode scalar values.
ChatOutcome cleanup_via_endpoint(const EndpointClient& client, std::string_view text);

}  // namespace sprelo
