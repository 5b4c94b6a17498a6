#include "core/text/strict_json.h"

#include <algorithm>
#include <charconv>
#include <format>
#include <limits>
#include <optional>
#include <utility>

namespace sprelo {

class JsonParser {
 public:
  JsonParser(std::string_view text, DuplicateKeys duplicates) : text_(text), duplicates_(duplicates) {}

  std::expected<JsonValue, std::string> parse_document() {
    auto value = parse_value(0);
    if (!value) return value;
    skip_whitespace();
    if (pos_ < text_.size()) return fail("trailing characters");
    return value;
  }

 private:
  using Result = std::expected<JsonValue, std::string>;

  JsonPosition here() const {
    return {line_, static_cast<std::uint32_t>(pos_ - line_start_ + 1)};
  }
  std::unexpected<std::string> fail(std::string_view message) const { return fail_at(message, here()); }
  static std::unexpected<std::string> fail_at(std::string_view message, JsonPosition position) {
    return std::unexpected(at_position(message, position));
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  // Line feeds only ever occur in whitespace (strings refuse raw control
  // characters), so lines are counted here alone.
  void skip_whitespace() {
    while (!at_end()) {
      const char c = peek();
      if (c == '\n') {
        ++pos_;
        ++line_;
        line_start_ = pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else {
        break;
      }
    }
  }

  bool consume_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  Result parse_value(int depth) {
    skip_whitespace();
    if (at_end()) return fail("EOF while parsing a value");
    const JsonPosition start = here();
    const char c = peek();
    if (c == '{' || c == '[') {
      if (depth >= JSON_MAX_DEPTH) return fail("recursion limit exceeded");
      return c == '{' ? parse_object(depth + 1) : parse_array(depth + 1);
    }
    if (c == '"') {
      auto text = parse_string();
      if (!text) return std::unexpected(std::move(text.error()));
      JsonValue value(JsonValue::Kind::String, start);
      value.text_ = std::move(*text);
      return value;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
    if (consume_word("null")) return JsonValue(JsonValue::Kind::Null, start);
    if (consume_word("true") || consume_word("false")) {
      JsonValue value(JsonValue::Kind::Boolean, start);
      value.boolean_ = c == 't';
      return value;
    }
    return fail("expected value");
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  void skip_digits() {
    while (!at_end() && is_digit(peek())) ++pos_;
  }

  Result parse_number() {
    const JsonPosition start = here();
    const std::size_t begin = pos_;
    if (peek() == '-') ++pos_;
    if (at_end() || !is_digit(peek())) return fail("invalid number");
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && is_digit(peek())) return fail("invalid number");
    } else {
      skip_digits();
    }
    bool integer = true;
    if (!at_end() && peek() == '.') {
      integer = false;
      ++pos_;
      if (at_end() || !is_digit(peek())) return fail("invalid number");
      skip_digits();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end() || !is_digit(peek())) return fail("invalid number");
      skip_digits();
    }
    const std::string_view literal = text_.substr(begin, pos_ - begin);
    if (integer) {
      JsonValue value(JsonValue::Kind::Integer, start);
      value.text_ = literal;
      return value;
    }
    JsonValue value(JsonValue::Kind::Float, start);
    const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value.floating_);
    if (error != std::errc() || end != literal.data() + literal.size()) return fail_at("number out of range", start);
    return value;
  }

  std::optional<std::uint32_t> read_hex4() {
    if (text_.size() - pos_ < 4) return std::nullopt;
    std::uint32_t unit = 0;
    const auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, unit, 16);
    if (error != std::errc() || end != text_.data() + pos_ + 4) return std::nullopt;
    pos_ += 4;
    return unit;
  }

  static void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
      out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
      out += static_cast<char>(0xC0 | (code_point >> 6));
      out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
      out += static_cast<char>(0xE0 | (code_point >> 12));
      out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code_point >> 18));
      out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
  }

  // The length of the well-formed UTF-8 sequence at pos_ (shortest form, no
  // surrogates, at most U+10FFFF), or 0.
  std::size_t utf8_sequence_length() const {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[pos_ + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return 0;
    }
    if (text_.size() - pos_ < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
  }

  std::expected<void, std::string> parse_escape(std::string& out) {
    if (at_end()) return fail("EOF while parsing a string");
    const char c = peek();
    ++pos_;
    switch (c) {
      case '"': out += '"'; return {};
      case '\\': out += '\\'; return {};
      case '/': out += '/'; return {};
      case 'b': out += '\b'; return {};
      case 'f': out += '\f'; return {};
      case 'n': out += '\n'; return {};
      case 'r': out += '\r'; return {};
      case 't': out += '\t'; return {};
      case 'u': break;
      default: --pos_; return fail("invalid escape");
    }
    const JsonPosition escape_start{line_, here().column - 2};
    const auto unit = read_hex4();
    if (!unit) return fail("invalid escape");
    std::uint32_t code_point = *unit;
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) return fail_at("lone surrogate in hex escape", escape_start);
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      if (!consume_word("\\u")) return fail_at("lone surrogate in hex escape", escape_start);
      const auto low = read_hex4();
      if (!low) return fail("invalid escape");
      if (*low < 0xDC00 || *low > 0xDFFF) return fail_at("lone surrogate in hex escape", escape_start);
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, code_point);
    return {};
  }

  std::expected<std::string, std::string> parse_string() {
    ++pos_;  // the opening quotation mark
    std::string out;
    while (true) {
      if (at_end()) return fail("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        ++pos_;
        if (auto escaped = parse_escape(out); !escaped) return std::unexpected(std::move(escaped.error()));
      } else if (c < 0x20) {
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
      } else {
        const std::size_t length = utf8_sequence_length();
        if (length == 0) return fail("invalid UTF-8 in string");
        out.append(text_.substr(pos_, length));
        pos_ += length;
      }
    }
  }

  Result parse_array(int depth) {
    JsonValue array(JsonValue::Kind::Array, here());
    ++pos_;
    skip_whitespace();
    if (!at_end() && peek() == ']') {
      ++pos_;
      return array;
    }
    while (true) {
      auto element = parse_value(depth);
      if (!element) return element;
      array.elements_.push_back(std::move(*element));
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing a list");
      if (peek() == ']') {
        ++pos_;
        return array;
      }
      if (peek() != ',') return fail("expected `,` or `]`");
      ++pos_;
      skip_whitespace();
      if (!at_end() && peek() == ']') return fail("trailing comma");
    }
  }

  Result parse_object(int depth) {
    JsonValue object(JsonValue::Kind::Object, here());
    ++pos_;
    skip_whitespace();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return object;
    }
    while (true) {
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail(peek() == '}' ? "trailing comma" : "key must be a string");
      const JsonPosition key_position = here();
      auto key = parse_string();
      if (!key) return std::unexpected(std::move(key.error()));
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != ':') return fail("expected `:`");
      ++pos_;
      auto value = parse_value(depth);
      if (!value) return value;

      auto& members = object.members_;
      auto same = std::ranges::find(members, *key, &JsonMember::key);
      if (same == members.end()) {
        members.push_back({std::move(*key), key_position, std::move(*value)});
      } else if (duplicates_ == DuplicateKeys::LastWins) {
        same->value = std::move(*value);
      } else {
        return fail_at(std::format("duplicate field `{}`", *key), key_position);
      }

      skip_whitespace();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() == '}') {
        ++pos_;
        return object;
      }
      if (peek() != ',') return fail("expected `,` or `}`");
      ++pos_;
    }
  }

  std::string_view text_;
  DuplicateKeys duplicates_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
};

const JsonValue* JsonValue::find(std::string_view key) const {
  auto member = std::ranges::find(members_, key, &JsonMember::key);
  return member == members_.end() ? nullptr : &member->value;
}

std::expected<JsonValue, std::string> parse_json(std::string_view text, DuplicateKeys duplicates) {
  return JsonParser(text, duplicates).parse_document();
}

std::string at_position(std::string_view message, JsonPosition position) {
  return std::format("{} at line {} column {}", message, position.line, position.column);
}

namespace {

std::string quoted_for_message(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += std::format("\\u{{{:x}}}", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string describe_json_value(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      return "null";
    case JsonValue::Kind::Boolean:
      return std::format("boolean `{}`", value.boolean());
    case JsonValue::Kind::Integer:
      return std::format("integer `{}`", value.text());
    case JsonValue::Kind::Float: {
      // A float is always shown as one, even when its value is whole (500.0).
      std::string number = std::format("{}", value.floating());
      if (number.find_first_of(".e") == std::string::npos) number += ".0";
      return std::format("floating point `{}`", number);
    }
    case JsonValue::Kind::String:
      return "string " + quoted_for_message(value.text());
    case JsonValue::Kind::Array:
      return "sequence";
    case JsonValue::Kind::Object:
      return "map";
  }
  return "value";
}

std::string invalid_type(const JsonValue& found, std::string_view expected) {
  return std::format("invalid type: {}, expected {}", describe_json_value(found), expected);
}

std::expected<bool, std::string> read_json_bool(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::Boolean) return std::unexpected(invalid_type(value, "a boolean"));
  return value.boolean();
}

std::expected<std::string, std::string> read_json_string(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::String) return std::unexpected(invalid_type(value, "a string"));
  return value.text();
}

template <class T>
std::expected<T, std::string> read_json_integer(const JsonValue& value) {
  const std::string range = std::format("{}{}", std::numeric_limits<T>::is_signed ? 'i' : 'u', sizeof(T) * 8);
  if (value.kind() != JsonValue::Kind::Integer) return std::unexpected(invalid_type(value, range));
  const std::string& literal = value.text();
  const char* const end = literal.data() + literal.size();
  // Negative literals go through a signed 64-bit reading, the rest through an
  // unsigned one; a literal beyond either is out of every range.
  if (literal.starts_with('-')) {
    std::int64_t number = 0;
    const auto [stop, error] = std::from_chars(literal.data(), end, number);
    if (error == std::errc() && stop == end && std::in_range<T>(number)) return static_cast<T>(number);
  } else {
    std::uint64_t number = 0;
    const auto [stop, error] = std::from_chars(literal.data(), end, number);
    if (error == std::errc() && stop == end && std::in_range<T>(number)) return static_cast<T>(number);
  }
  return std::unexpected(std::format("invalid value: {}, expected {}", describe_json_value(value), range));
}

template std::expected<std::uint8_t, std::string> read_json_integer(const JsonValue&);
template std::expected<std::uint32_t, std::string> read_json_integer(const JsonValue&);
template std::expected<std::int32_t, std::string> read_json_integer(const JsonValue&);
template std::expected<std::uint64_t, std::string> read_json_integer(const JsonValue&);

}  // namespace sprelo
