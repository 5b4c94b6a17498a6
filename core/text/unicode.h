#pragma once
// The program's one view of Unicode character data: the Alphabetic and
// White_Space properties, the numeric categories, full case mappings, NFC and
// the decoding of UTF-8 text into scalar values. Every function is pure and
// thread-safe, accepts any bytes (each invalid UTF-8 sequence reads as one
// U+FFFD per maximal ill-formed subpart) and always returns valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace sprelo {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// One scalar value decoded from UTF-8 and the number of bytes it took (1 to 4).
struct DecodedScalar {
  char32_t value;
  std::size_t length;
};

// The scalar value that starts at byte `offset` of `text` (offset < text.size()).
// An invalid sequence gives U+FFFD with the length of its maximal ill-formed subpart.
DecodedScalar decode_utf8(std::string_view text, std::size_t offset);

// True when `text` is well-formed UTF-8: no ill-formed sequence anywhere.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of `c`; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(std::string& out, char32_t c);

// The scalar values of `text`, and the UTF-8 text of a list of scalar values.
std::u32string to_scalars(std::string_view text);
std::string to_utf8(std::u32string_view scalars);

// The scalar values of UTF-8 text for a range-for loop; the iterator also
// tells the byte offset of the current value, so callers can cut slices.
class Utf8Scalars {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = char32_t;

    iterator() = default;
    iterator(std::string_view text, std::size_t offset) : text_(text), offset_(offset) { decode(); }

    char32_t operator*() const { return current_.value; }
    iterator& operator++() {
      offset_ += current_.length;
      decode();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return offset_ == other.offset_; }

    // Byte offset of the current value, and of the one after it.
    std::size_t offset() const { return offset_; }
    std::size_t next_offset() const { return offset_ + current_.length; }

   private:
    void decode() { current_ = offset_ < text_.size() ? decode_utf8(text_, offset_) : DecodedScalar{0, 0}; }

    std::string_view text_;
    std::size_t offset_ = 0;
    DecodedScalar current_{0, 0};
  };

  explicit Utf8Scalars(std::string_view text) : text_(text) {}
  iterator begin() const { return {text_, 0}; }
  iterator end() const { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

// The Unicode Alphabetic property (letters, and the vowel signs and other marks
// that carry it, such as Devanagari matras and Arabic harakat).
bool is_alphabetic(char32_t c);

// The Unicode White_Space property (includes NBSP and U+3000).
bool is_white_space(char32_t c);

// The numeric general categories: Nd, Nl and No.
enum class NumericCategory : std::uint8_t { None, DecimalDigit, LetterNumber, OtherNumber };
NumericCategory numeric_category(char32_t c);

// True for Nd, Nl and No.
bool is_numeric(char32_t c);

// Full case mappings of the root locale, so one character may map to several
// ("ß" upper-cases to "SS"). The text forms apply the context rules of the
// mapping (a final capital sigma lower-cases to "ς").
std::u32string lower_case(char32_t c);
std::u32string upper_case(char32_t c);
std::string lower_case(std::string_view text);
std::string upper_case(std::string_view text);

// The text in Normalization Form C.
std::string nfc(std::string_view text);

}  // namespace sprelo
