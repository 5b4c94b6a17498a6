#pragma once
// The JSON form of Settings, used by "settings.json" and the settings window.
// Reading is lenient (missing keys take their defaults, unknown keys are
// skipped, enumeration words match exactly, null only for optional members,
// an array in member order is accepted) and gives the first fault met as a
// text; writing gives every key in declaration order, absent optionals as null.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/settings.h"
#include "core/text/languages.h"
#include "core/text/strict_json.h"

namespace sprelo {

// Reads a parsed JSON value (an object, or an array in member order). Faults
// read like "invalid type: null, expected a string", "invalid value: integer
// `256`, expected u8", "unknown variant `Dark`, expected one of `dark`,
// `light`, `system`" or "invalid length 18, expected fewer elements in array".
std::expected<Settings, std::string> settings_from_value(const JsonValue& value);

// Reads the bytes of "settings.json" by the same rules, stricter where only the
// text shows a fault: a repeated key fails ("duplicate field `theme`"), an
// array longer than its record fails as trailing characters, and every fault
// ends with " at line {} column {}".
std::expected<Settings, std::string> parse_settings_json(std::string_view text);

// Reads a JSON array of languages by their English names, as older files
// stored the language choice; anything else expects "a sequence".
std::expected<std::vector<Language>, std::string> languages_from_value(const JsonValue& value);

enum class JsonLayout : std::uint8_t {
  Pretty,   // two-space indentation, no newline after the closing brace (the file)
  Compact,  // no whitespace at all (command results)
};

// The record as JSON text; strings are written in UTF-8 with only the quotation
// mark, the backslash and control characters escaped. Fails with the encoder's
// text when a string is not valid UTF-8.
std::expected<std::string, std::string> settings_to_json(const Settings& settings, JsonLayout layout);

}  // namespace sprelo
