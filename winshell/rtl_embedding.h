#pragma once
// Mixed right-to-left text, such as an Arabic sentence with an English brand
// name, is laid out by the target's own bidirectional algorithm from the
// paragraph direction of the field, which is usually left to right. Wrapping
// such a text in a right-to-left embedding keeps its words in the order they
// were spoken.

#include <optional>
#include <string>
#include <string_view>

namespace sprelo {

enum class TextDirection : bool { LeftToRight, RightToLeft };

// The text holds at least one Latin letter and one right-to-left character.
bool is_mixed_direction(std::string_view text);

// The direction of the first Latin letter or right-to-left character; none when there is neither.
std::optional<TextDirection> first_strong_direction(std::string_view text);

// U+202B, the text, U+202C when the text is mixed and starts right to left;
// otherwise nothing, and the text goes as it is.
std::optional<std::string> wrap_rtl_embedding(std::string_view text);

}  // namespace sprelo
