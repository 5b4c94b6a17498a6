#pragma once
// The real local language-model server for the tests that start it: Debian's
// llama-server on Linux, and under Wine the one the Windows build puts beside
// the program. Tests that need it skip with a clear message when it is absent.

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

namespace sprelo::testing {

inline std::filesystem::path llama_server() { return SPRELO_LLAMA_SERVER; }

// A chat model with random weights whose vocabulary sizes the repair prompt
// as the real model's does: the prompt leaves room for a clean-up request.
inline constexpr std::string_view CHAT_MODEL = "llm/tiny-chat-bpe.gguf";

}  // namespace sprelo::testing

// Skips the current test when the server is not there.
#define SPRELO_REQUIRE_LLAMA_SERVER()                                                   \
  do {                                                                                   \
    if (!std::filesystem::exists(::sprelo::testing::llama_server())) {                   \
      GTEST_SKIP() << "llama-server not found at " << ::sprelo::testing::llama_server(); \
    }                                                                                    \
  } while (false)
