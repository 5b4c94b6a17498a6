#pragma once
// A small strict JSON reader for the stores and command arguments whose faults
// must be reported exactly. It keeps every integer as written (so no width can
// wrap it), remembers where each value and key starts in the text, can refuse a
// key repeated within one object, and its typed readers give the fault texts the
// stores report ("invalid type: {}, expected {}", "invalid value: {}, expected {}").

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sprelo {

// Where a value or key starts in the text: 1-based line, 1-based column in bytes.
struct JsonPosition {
  std::uint32_t line = 1;
  std::uint32_t column = 1;

  bool operator==(const JsonPosition&) const = default;
};

struct JsonMember;

// One parsed JSON value with its position in the text it came from.
class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Float, String, Array, Object };

  Kind kind() const { return kind_; }
  JsonPosition position() const { return position_; }
  // Boolean: its value.
  bool boolean() const { return boolean_; }
  // Float: its value (always finite).
  double floating() const { return floating_; }
  // String: the decoded UTF-8 text. Integer: the literal as written, such as
  // "-12" or "18446744073709551616".
  const std::string& text() const { return text_; }
  // Array: the elements in order.
  const std::vector<JsonValue>& elements() const { return elements_; }
  // Object: the members in text order, each key once.
  const std::vector<JsonMember>& members() const { return members_; }
  // Object: the member named exactly `key`, or nullptr (also for other kinds).
  const JsonValue* find(std::string_view key) const;

 private:
  friend class JsonParser;
  JsonValue(Kind kind, JsonPosition position) : kind_(kind), position_(position) {}

  Kind kind_;
  JsonPosition position_;
  bool boolean_ = false;
  double floating_ = 0.0;
  std::string text_;
  std::vector<JsonValue> elements_;
  std::vector<JsonMember> members_;
};

struct JsonMember {
  std::string key;
  JsonPosition key_position;
  JsonValue value;
};

// What the parser does with a key that occurs twice in one object.
enum class DuplicateKeys : std::uint8_t {
  Refuse,    // fail with "duplicate field `{}`" at the repeated key
  LastWins,  // the later value replaces the earlier one
};

// How deep arrays and objects may nest: deep enough for any store, shallow
// enough that hostile nesting cannot exhaust the stack.
inline constexpr int JSON_MAX_DEPTH = 128;

// Parses exactly one JSON value; only space, tab, line feed and carriage return
// may follow it. Strings must be valid UTF-8, nesting is limited to
// JSON_MAX_DEPTH levels.
// Every error reads "{message} at line {} column {}".
std::expected<JsonValue, std::string> parse_json(std::string_view text, DuplicateKeys duplicates);

// "{message} at line {} column {}", the form of every fault found in a text.
std::string at_position(std::string_view message, JsonPosition position);

// How a value found is named in fault texts: null, boolean `true`, integer `7`,
// floating point `1.5`, string "x", sequence, map.
std::string describe_json_value(const JsonValue& value);

// "invalid type: {found}, expected {expected}".
std::string invalid_type(const JsonValue& found, std::string_view expected);

// Typed readers of one value; any other JSON type gives the invalid-type text
// expecting "a boolean", "a string", or the integer range's name.
std::expected<bool, std::string> read_json_bool(const JsonValue& value);
std::expected<std::string, std::string> read_json_string(const JsonValue& value);

// An integer written without fraction or exponent whose value fits T. A value
// outside T gives "invalid value: integer `300`, expected u8"; the range names
// are "u8", "u32", "i32" and "u64".
template <class T>
std::expected<T, std::string> read_json_integer(const JsonValue& value);

extern template std::expected<std::uint8_t, std::string> read_json_integer(const JsonValue&);
extern template std::expected<std::uint32_t, std::string> read_json_integer(const JsonValue&);
extern template std::expected<std::int32_t, std::string> read_json_integer(const JsonValue&);
extern template std::expected<std::uint64_t, std::string> read_json_integer(const JsonValue&);

}  // namespace sprelo
