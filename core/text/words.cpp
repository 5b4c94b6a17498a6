#include "core/text/words.h"

#include "core/text/unicode.h"

namespace sprelo {
namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Combining marks that belong to the letter before them when a word is trimmed.
bool is_word_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x064B && c <= 0x065F) || (c >= 0x0900 && c <= 0x0903) ||
         (c >= 0x093A && c <= 0x094F);
}

bool is_span_letter(char32_t c) { return is_letter_or_digit(c) || is_word_mark(c); }

// Removed by remove_punctuation: ASCII marks, then Arabic comma, semicolon, question mark and full
// stop, danda and double danda, en and em dash, ellipsis, ideographic comma and full stop, and the
// full-width exclamation mark, comma and question mark. Then the typographic quotes and apostrophes,
// guillemets and the inverted question and exclamation marks, so that "don’t" written by a language
// model is the same word as "don't".
constexpr std::u32string_view PUNCTUATION_MARKS =
    U"!\"'(),-.:;?[]`{}\u060C\u061B\u061F\u06D4\u0964\u0965\u2013\u2014\u2026\u3001\u3002\uFF01\uFF0C\uFF1F"
    U"\u2018\u2019\u201C\u201D\u00AB\u00BB\u00BF\u00A1";

bool is_punctuation_mark(char32_t c) { return PUNCTUATION_MARKS.find(c) != std::u32string_view::npos; }

// Copies the scalar at the iterator: its own bytes, or U+FFFD for an invalid sequence.
void append_scalar(std::string& out, std::string_view text, const Utf8Scalars::iterator& at) {
  if (*at == REPLACEMENT_CHARACTER) {
    append_utf8(out, REPLACEMENT_CHARACTER);
  } else {
    out.append(text.substr(at.offset(), at.next_offset() - at.offset()));
  }
}

// The slice from the first character that satisfies `keep` to the last one; empty when none does.
template <typename Keep>
std::string_view span_from_first_to_last(std::string_view text, Keep keep) {
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  const Utf8Scalars scalars(text);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    if (!keep(*it)) continue;
    if (begin == std::string_view::npos) begin = it.offset();
    end = it.next_offset();
  }
  if (begin == std::string_view::npos) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

template <typename Words>
std::string join_words(const Words& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(words[i]);
  }
  return out;
}

}  // namespace

bool is_letter(char32_t c) { return c < 0x80 ? is_ascii_letter(c) : is_alphabetic(c); }

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_ascii_digit(c);
  return is_alphabetic(c) || is_numeric(c);
}

std::string_view trim_white_space(std::string_view text) {
  return span_from_first_to_last(text, [](char32_t c) { return !is_white_space(c); });
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  const Utf8Scalars scalars(text);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    if (is_white_space(*it)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    append_scalar(out, text, it);
  }
  return out;
}

std::string fold_to_lowercase_alnum(std::string_view word) {
  std::string kept;
  kept.reserve(word.size());
  bool ascii = true;
  const Utf8Scalars scalars(word);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    if (!is_letter_or_digit(*it)) continue;
    ascii = ascii && *it < 0x80;
    kept.append(word.substr(it.offset(), it.next_offset() - it.offset()));
  }
  if (!ascii) return lower_case(kept);
  for (char& c : kept) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return kept;
}

std::vector<std::string> fold_words(std::span<const std::string_view> words) {
  std::vector<std::string> folded;
  folded.reserve(words.size());
  for (const auto word : words) folded.push_back(fold_to_lowercase_alnum(word));
  return folded;
}

std::string_view letters_span(std::string_view word) { return span_from_first_to_last(word, is_span_letter); }

std::string_view digit_span(std::string_view word) {
  const auto first = word.find_first_of("0123456789");
  if (first == std::string_view::npos) return word.substr(0, 0);
  const auto last = word.find_last_of("0123456789");
  return word.substr(first, last - first + 1);
}

std::string remove_punctuation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const Utf8Scalars scalars(text);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    if (!is_punctuation_mark(*it)) append_scalar(out, text, it);
  }
  return out;
}

std::vector<std::string_view> split_at_spaces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto space = text.find(' ', start);
    pieces.push_back(text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) return pieces;
    start = space + 1;
  }
}

std::vector<std::string_view> split_words(std::string_view text) {
  auto pieces = split_at_spaces(text);
  std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
  return pieces;
}

std::string join_with_spaces(std::span<const std::string_view> words) { return join_words(words); }
std::string join_with_spaces(std::span<const std::string> words) { return join_words(words); }

}  // namespace sprelo
