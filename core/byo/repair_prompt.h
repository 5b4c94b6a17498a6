#pragma once
// The system prompt that turns a language model into a transcript repairer:
// it removes the artefacts of speech and changes nothing else. The same text
// is the base of the local server's prompt and of the user's own clean-up
// endpoint's prompt (build_cleanup_prompt adds the custom words to either).

#include <string_view>

namespace sprelo {

// The repair prompt: English, line feeds only, ending with a line feed.
std::string_view repair_prompt();

}  // namespace sprelo
