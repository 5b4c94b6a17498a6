#include "core/text/unicode.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <optional>

#include "core/text/ascii.h"
#include "core/text/utf16.h"

namespace sprelo {
namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

bool is_scalar_value(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Runs an ICU transform from UTF-16 to UTF-16 with the usual protocol: try an
// output as long as the input, and once more with the length ICU asks for.
// Nothing when ICU fails for any other reason.
template <typename Transform>
std::optional<std::u16string> run_icu(std::u16string_view text, Transform transform) {
  std::u16string out(text.size(), u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = transform(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                     reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &status);
    if (U_SUCCESS(status)) {
      out.resize(static_cast<std::size_t>(length));
      return out;
    }
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    out.resize(static_cast<std::size_t>(length));
  }
  return std::nullopt;
}

using IcuCaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// One of ICU's full case mappings in the root locale (""), so no
// language-specific rule such as the Turkish dotless i applies.
std::u16string map_case(std::u16string_view text, IcuCaseMapping mapping) {
  auto mapped = run_icu(text, [&](const UChar* source, int32_t length, UChar* out, int32_t capacity, UErrorCode* status) {
    return mapping(out, capacity, source, length, "", status);
  });
  return mapped ? std::move(*mapped) : std::u16string(text);
}

std::string map_text_case(std::string_view text, IcuCaseMapping mapping, char (*ascii_mapping)(char)) {
  if (is_ascii(text)) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), ascii_mapping);
    return out;
  }
  return utf8_from_utf16(map_case(utf16_from_utf8(text), mapping));
}

std::u32string map_scalar_case(char32_t c, IcuCaseMapping mapping) {
  std::string utf8;
  append_utf8(utf8, c);
  return to_scalars(utf8_from_utf16(map_case(utf16_from_utf8(utf8), mapping)));
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

DecodedScalar decode_utf8(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  const std::size_t available = text.size() - offset;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};

  std::size_t length = 0;
  unsigned char second_low = 0x80, second_high = 0xBF;
  char32_t value = 0;
  if (in_range(lead, 0xC2, 0xDF)) {
    length = 2;
    value = lead & 0x1F;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;  // overlong
    if (lead == 0xED) second_high = 0x9F;  // surrogates
  } else if (in_range(lead, 0xF0, 0xF4)) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;  // overlong
    if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
  } else {
    return {REPLACEMENT_CHARACTER, 1};
  }

  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    if (i >= available || !in_range(byte(i), low, high)) return {REPLACEMENT_CHARACTER, i};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  return {value, length};
}

bool is_valid_utf8(std::string_view text) {
  constexpr std::string_view ENCODED_REPLACEMENT = "\xEF\xBF\xBD";
  for (std::size_t offset = 0; offset < text.size();) {
    const DecodedScalar scalar = decode_utf8(text, offset);
    // A replacement character is either written in the text or stands for an ill-formed sequence.
    if (scalar.value == REPLACEMENT_CHARACTER && text.substr(offset, scalar.length) != ENCODED_REPLACEMENT) {
      return false;
    }
    offset += scalar.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (!is_scalar_value(c)) c = REPLACEMENT_CHARACTER;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u32string to_scalars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : Utf8Scalars(text)) out.push_back(c);
  return out;
}

std::string to_utf8(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) append_utf8(out, c);
  return out;
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

NumericCategory numeric_category(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
      return NumericCategory::DecimalDigit;
    case U_LETTER_NUMBER:
      return NumericCategory::LetterNumber;
    case U_OTHER_NUMBER:
      return NumericCategory::OtherNumber;
    default:
      return NumericCategory::None;
  }
}

bool is_numeric(char32_t c) { return numeric_category(c) != NumericCategory::None; }

std::u32string lower_case(char32_t c) { return map_scalar_case(c, u_strToLower); }

std::u32string upper_case(char32_t c) { return map_scalar_case(c, u_strToUpper); }

std::string lower_case(std::string_view text) { return map_text_case(text, u_strToLower, ascii_lower); }

std::string upper_case(std::string_view text) { return map_text_case(text, u_strToUpper, ascii_upper); }

std::string nfc(std::string_view text) {
  if (is_ascii(text)) return std::string(text);
  const std::u16string source = utf16_from_utf8(text);
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return utf8_from_utf16(source);
  auto normalized = run_icu(source, [&](const UChar* in, int32_t length, UChar* out, int32_t capacity, UErrorCode* error) {
    return unorm2_normalize(normalizer, in, length, out, capacity, error);
  });
  return utf8_from_utf16(normalized ? *normalized : source);
}

}  // namespace sprelo
