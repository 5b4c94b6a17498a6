#include "core/text/strict_json.h"

#include <gtest/gtest.h>

#include <format>
#include <string>

namespace sprelo {
namespace {

JsonValue parse(std::string_view text) {
  auto value = parse_json(text, DuplicateKeys::Refuse);
  EXPECT_TRUE(value.has_value()) << text << ": " << value.error();
  return value.value_or(*parse_json("null", DuplicateKeys::Refuse));
}

TEST(ParseJson, RefusesMalformedTextNamingTheFaultAndWhereItIs) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"  \n ", "EOF while parsing a value at line 2 column 2"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\r\n\n  ]", "trailing characters at line 3 column 3"},
      {"{\"a\": 1,\n  \"a\": 2}", "duplicate field `a` at line 2 column 3"},
      {"[{\"k\": [], \"k\": 1}]", "duplicate field `k` at line 1 column 12"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"{\"a\": 1,}", "trailing comma at line 1 column 9"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 2"},
      {"1.", "invalid number at line 1 column 3"},
      {"1e+", "invalid number at line 1 column 4"},
      {"[0, 1e400]", "number out of range at line 1 column 5"},
      {"tru", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12\"", "invalid escape at line 1 column 4"},
      {"\"ab\\ud800\"", "lone surrogate in hex escape at line 1 column 4"},
      {"\"\\ud800\\u0041\"", "lone surrogate in hex escape at line 1 column 2"},
      {"\"\\udc00\"", "lone surrogate in hex escape at line 1 column 2"},
      {"\"\xFF\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\xC0\xAF\"", "invalid UTF-8 in string at line 1 column 2"},      // overlong "/"
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 2"},  // encoded surrogate
      {"\"\xE2\x82\"", "invalid UTF-8 in string at line 1 column 2"},      // cut short
      {std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded at line 1 column 129"},
  };
  for (const auto& c : cases) {
    auto value = parse_json(c.text, DuplicateKeys::Refuse);
    ASSERT_FALSE(value.has_value()) << c.text;
    EXPECT_EQ(value.error(), c.error) << c.text;
  }
}

TEST(ParseJson, ReadsEveryKindWithItsPosition) {
  const JsonValue value = parse(
      "{\"t\": true, \"n\": null,\r\n"
      " \"big\": 18446744073709551616, \"neg\": -0, \"f\": -1.5e1,\n"
      "  \"s\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00 \xC3\xA9\", \"a\": [1, {}]}");
  ASSERT_EQ(value.kind(), JsonValue::Kind::Object);
  ASSERT_EQ(value.members().size(), 7u);
  EXPECT_EQ(value.members()[2].key, "big");
  EXPECT_EQ(value.members()[2].key_position, (JsonPosition{2, 2}));

  EXPECT_TRUE(value.find("t")->boolean());
  EXPECT_EQ(value.find("n")->kind(), JsonValue::Kind::Null);
  EXPECT_EQ(value.find("big")->kind(), JsonValue::Kind::Integer);
  EXPECT_EQ(value.find("big")->text(), "18446744073709551616");
  EXPECT_EQ(value.find("big")->position(), (JsonPosition{2, 9}));
  EXPECT_EQ(value.find("neg")->text(), "-0");
  EXPECT_EQ(value.find("f")->kind(), JsonValue::Kind::Float);
  EXPECT_EQ(value.find("f")->floating(), -15.0);
  EXPECT_EQ(value.find("s")->text(), "\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80 \xC3\xA9");
  EXPECT_EQ(value.find("s")->position(), (JsonPosition{3, 8}));
  const JsonValue& array = *value.find("a");
  ASSERT_EQ(array.elements().size(), 2u);
  EXPECT_EQ(array.elements()[1].kind(), JsonValue::Kind::Object);
  EXPECT_EQ(array.elements()[1].position(), (JsonPosition{3, 58}));
  EXPECT_EQ(value.find("missing"), nullptr);
  EXPECT_EQ(array.find("a"), nullptr);

  EXPECT_EQ(parse(std::string(128, '[') + std::string(128, ']')).kind(), JsonValue::Kind::Array);
}

TEST(ParseJson, LastWinsKeepsTheLaterOfTwoEqualKeys) {
  auto value = parse_json("{\"a\": {\"x\": 1, \"x\": 1}, \"b\": 2, \"a\": 3}", DuplicateKeys::LastWins);
  ASSERT_TRUE(value.has_value()) << value.error();
  ASSERT_EQ(value->members().size(), 2u);
  EXPECT_EQ(value->find("a")->text(), "3");
  EXPECT_EQ(value->find("b")->text(), "2");
}

// A reading by the named width, as text: the number read, or the error.
std::string read_integer_as(std::string_view width, const JsonValue& value) {
  auto text = [](auto result) { return result ? std::format("{}", *result) : result.error(); };
  if (width == "u8") return text(read_json_integer<std::uint8_t>(value));
  if (width == "u32") return text(read_json_integer<std::uint32_t>(value));
  if (width == "i32") return text(read_json_integer<std::int32_t>(value));
  return text(read_json_integer<std::uint64_t>(value));
}

TEST(ReadJsonInteger, AcceptsExactlyTheRangeOfEachWidth) {
  const struct {
    std::string_view width;
    std::string text;
    std::string result;
  } cases[] = {
      {"u8", "0", "0"},
      {"u8", "255", "255"},
      {"u8", "-0", "0"},
      {"u8", "256", "invalid value: integer `256`, expected u8"},
      {"u8", "-1", "invalid value: integer `-1`, expected u8"},
      {"u8", "1.0", "invalid type: floating point `1.0`, expected u8"},
      {"u8", "5e2", "invalid type: floating point `500.0`, expected u8"},
      {"u8", "\"7\"", "invalid type: string \"7\", expected u8"},
      {"u32", "4294967295", "4294967295"},
      {"u32", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"u32", "null", "invalid type: null, expected u32"},
      {"i32", "-2147483648", "-2147483648"},
      {"i32", "2147483647", "2147483647"},
      {"i32", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"i32", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"i32", "true", "invalid type: boolean `true`, expected i32"},
      {"u64", "18446744073709551615", "18446744073709551615"},
      {"u64", "18446744073709551616", "invalid value: integer `18446744073709551616`, expected u64"},
      {"u64", "-9223372036854775809", "invalid value: integer `-9223372036854775809`, expected u64"},
      {"u64", "-1.5", "invalid type: floating point `-1.5`, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_integer_as(c.width, parse(c.text)), c.result) << c.width << " " << c.text;
}

TEST(ReadJson, NamesTheValueFoundWhenTheTypeIsWrong) {
  const struct {
    std::string text;
    std::string as_bool;
  } cases[] = {
      {"null", "invalid type: null, expected a boolean"},
      {"7", "invalid type: integer `7`, expected a boolean"},
      {"-0.0", "invalid type: floating point `-0.0`, expected a boolean"},
      {"\"q\\\"\\\\\\n\"", "invalid type: string \"q\\\"\\\\\\u{a}\", expected a boolean"},
      {"[true]", "invalid type: sequence, expected a boolean"},
      {"{}", "invalid type: map, expected a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_json_bool(parse(c.text)).error(), c.as_bool) << c.text;

  EXPECT_EQ(read_json_bool(parse("false")), false);
  EXPECT_EQ(read_json_string(parse("\"\"")), "");
  EXPECT_EQ(read_json_string(parse("true")).error(), "invalid type: boolean `true`, expected a string");
}

}  // namespace
}  // namespace sprelo
