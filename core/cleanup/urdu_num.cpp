#include "core/cleanup/urdu_num.h"

#include <algorithm>
#include <format>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/text/unicode.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

// ! " ( ) , . : ; ? and the Arabic full stop and comma.
constexpr std::u32string_view NUMBER_PUNCTUATION = U"!\"(),.:;?\u06D4\u060C";

// Marks after which the next number word belongs to a new sentence.
constexpr std::string_view SENTENCE_ENDS[] = {".", "?", "!", "\u06D4"};

// Lakhs, crores and arabs are written group by group, the way they are read.
constexpr std::uint64_t SMALLEST_GROUPED_SCALE = 100'000;

bool is_number_punctuation(char32_t c) { return NUMBER_PUNCTUATION.find(c) != std::u32string_view::npos; }

bool ends_sentence(std::string_view suffix) {
  return std::ranges::any_of(SENTENCE_ENDS, [suffix](std::string_view end) { return suffix.contains(end); });
}

using NumberWordMap = std::unordered_map<std::string_view, std::uint8_t>;

NumberWordMap init_urdu_number_words() {
  NumberWordMap map;
  map.reserve(URDU_NUMBER_WORDS.size());
  for (const auto& [word, value] : URDU_NUMBER_WORDS) map.emplace(word, value);
  return map;
}

// Built on first use; a function-local static is initialised exactly once even
// when several threads arrive together, and is only read afterwards.
const NumberWordMap& number_word_map() {
  static const NumberWordMap map = init_urdu_number_words();
  return map;
}

std::optional<std::uint64_t> scale_value(std::string_view word) {
  const auto scale = std::ranges::find(URDU_SCALE_WORDS, word, &UrduScaleWord::word);
  if (scale == URDU_SCALE_WORDS.end()) return std::nullopt;
  return scale->value;
}

bool is_unit_word(std::string_view word) { return urdu_number_word_value(word).has_value(); }

bool is_hundred_or_scale_word(std::string_view word) {
  return word == URDU_HUNDRED_WORD || scale_value(word).has_value();
}

bool checked_add(std::uint64_t& total, std::uint64_t amount) {
  if (amount > std::numeric_limits<std::uint64_t>::max() - total) return false;
  total += amount;
  return true;
}

bool checked_multiply(std::uint64_t& total, std::uint64_t factor) {
  if (factor != 0 && total > std::numeric_limits<std::uint64_t>::max() / factor) return false;
  total *= factor;
  return true;
}

std::string with_thousands_separators(std::uint64_t value) {
  const auto digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// The words of one line, each as written and split into its parts.
class LineWords {
 public:
  explicit LineWords(std::span<const std::string_view> words) : words_(words.begin(), words.end()) {
    parts_.reserve(words_.size());
    for (const auto word : words_) parts_.push_back(split_word_punctuation(word));
  }

  std::size_t size() const { return parts_.size(); }
  const WordParts& operator[](std::size_t k) const { return parts_[k]; }

  bool core_is(std::size_t k, std::string_view word) const { return k < size() && parts_[k].core == word; }

  std::optional<unsigned> unit(std::size_t k) const {
    if (k >= size()) return std::nullopt;
    return urdu_number_word_value(parts_[k].core);
  }

  // `count` words from `first` as they were written.
  std::string original(std::size_t first, std::size_t count) const {
    return join_with_spaces(std::span(words_).subspan(first, count));
  }

 private:
  std::vector<std::string_view> words_;
  std::vector<WordParts> parts_;
};

// What a form makes of the words at a position: the text and how many words it took.
struct Rewrite {
  std::string text;
  std::size_t consumed;
};

using Form = std::optional<Rewrite> (*)(const LineWords&, std::size_t);

// "پانچ بج کر دس منٹ": hour, the short o'clock, the link word, minutes and the minutes word.
std::optional<Rewrite> hour_and_minutes(const LineWords& words, std::size_t i) {
  if (!words.core_is(i + 1, URDU_OCLOCK_SHORT_WORD) || !words.core_is(i + 2, URDU_MINUTES_LINK_WORD) ||
      !words.core_is(i + 4, URDU_MINUTES_WORD)) {
    return std::nullopt;
  }
  const auto hour = words.unit(i);
  const auto minutes = words.unit(i + 3);
  if (!hour || !minutes) return std::nullopt;
  return Rewrite{std::format("{}{}:{:02}{}", words[i].prefix, *hour, *minutes, words[i + 4].suffix), 5};
}

// "سوا چھ بجے", "پونے سات بجے", "ساڑھے پانچ بجے": a quarter past, a quarter to and half past an hour.
std::optional<Rewrite> quarter_and_half_hours(const LineWords& words, std::size_t i) {
  if (!words.core_is(i + 2, URDU_OCLOCK_WORD)) return std::nullopt;
  const auto spoken = words.unit(i + 1);
  if (!spoken) return std::nullopt;
  unsigned hour = *spoken;
  unsigned minutes = 0;
  const auto lead = words[i].core;
  if (lead == URDU_QUARTER_PAST_WORD) {
    minutes = 15;
  } else if (lead == URDU_HALF_PAST_WORD) {
    minutes = 30;
  } else if (lead == URDU_QUARTER_TO_WORD) {
    // A quarter to zero names no hour; the phrase stays as spoken rather than
    // becoming a guess (11:45 or 23:45) or "0 بجے" after a dangling word.
    if (*spoken == 0) return Rewrite{words.original(i, 3), 3};
    hour = *spoken == 1 ? 12 : *spoken - 1;
    minutes = 45;
  } else {
    return std::nullopt;
  }
  return Rewrite{std::format("{}{}:{:02} {}{}", words[i].prefix, hour, minutes, URDU_OCLOCK_WORD, words[i + 2].suffix),
                 3};
}

// "ڈیڑھ بجے" and "ڈھائی بجے": half past one and half past two.
std::optional<Rewrite> one_and_two_and_a_half_hours(const LineWords& words, std::size_t i) {
  if (!words.core_is(i + 1, URDU_OCLOCK_WORD)) return std::nullopt;
  unsigned hour = 0;
  if (words.core_is(i, URDU_ONE_AND_A_HALF_WORD)) {
    hour = 1;
  } else if (words.core_is(i, URDU_TWO_AND_A_HALF_WORD)) {
    hour = 2;
  } else {
    return std::nullopt;
  }
  return Rewrite{std::format("{}{}:30 {}{}", words[i].prefix, hour, URDU_OCLOCK_WORD, words[i + 1].suffix), 2};
}

// "یکم جنوری": the first of a month.
std::optional<Rewrite> first_of_month(const LineWords& words, std::size_t i) {
  if (!words.core_is(i, URDU_FIRST_OF_MONTH_WORD)) return std::nullopt;
  return Rewrite{std::format("{}1{}", words[i].prefix, words[i].suffix), 1};
}

// "پہلی تاریخ": the first date; "first" before anything else ("پہلی بار") stays a word.
std::optional<Rewrite> first_date(const LineWords& words, std::size_t i) {
  if (!words.core_is(i, URDU_FIRST_WORD) || i + 1 >= words.size() || !words[i + 1].core.starts_with(URDU_DATE_WORD)) {
    return std::nullopt;
  }
  return Rewrite{std::format("{}1", words[i].prefix), 1};
}

// "ساڑھے پانچ کلو": five and a half.
std::optional<Rewrite> plus_a_half(const LineWords& words, std::size_t i) {
  if (!words.core_is(i, URDU_HALF_PAST_WORD) || words.core_is(i + 1, URDU_OCLOCK_WORD)) return std::nullopt;
  const auto whole = words.unit(i + 1);
  if (!whole) return std::nullopt;
  return Rewrite{std::format("{}{}.5{}", words[i].prefix, *whole, words[i + 1].suffix), 2};
}

// "پانچ اعشاریہ تین": a decimal with one digit after the point.
std::optional<Rewrite> decimal(const LineWords& words, std::size_t i) {
  if (!words.core_is(i + 1, URDU_DECIMAL_POINT_WORD)) return std::nullopt;
  const auto whole = words.unit(i);
  const auto tenths = words.unit(i + 2);
  if (!whole || !tenths || *tenths >= 10) return std::nullopt;
  return Rewrite{std::format("{}{}.{}{}", words[i].prefix, *whole, *tenths, words[i + 2].suffix), 3};
}

// "پانچ بجے": an hour on the clock.
std::optional<Rewrite> hour_oclock(const LineWords& words, std::size_t i) {
  if (!words.core_is(i + 1, URDU_OCLOCK_WORD)) return std::nullopt;
  const auto hour = words.unit(i);
  if (!hour) return std::nullopt;
  return Rewrite{std::format("{}{} {}{}", words[i].prefix, *hour, URDU_OCLOCK_WORD, words[i + 1].suffix), 2};
}

// "چھ بج": an hour with the short o'clock, unless the link word of hour and minutes follows.
std::optional<Rewrite> hour_oclock_short(const LineWords& words, std::size_t i) {
  if (!words.core_is(i + 1, URDU_OCLOCK_SHORT_WORD) || words.core_is(i + 2, URDU_MINUTES_LINK_WORD)) {
    return std::nullopt;
  }
  const auto hour = words.unit(i);
  if (!hour) return std::nullopt;
  return Rewrite{std::format("{}{} {}{}", words[i].prefix, *hour, URDU_OCLOCK_SHORT_WORD, words[i + 1].suffix), 2};
}

// A number word that may continue a run: one with no opening mark before it.
bool joins_run(const WordParts& word) { return word.prefix.empty() && is_number_word(word.core); }

// How many words from `first` make one number. A unit right after a unit starts
// the next number ("پانچ چھ" is 5 and 6); "and" joins only after the hundred word
// or a scale word ("سو اور پانچ" is 105, "پانچ اور چھ" two numbers); a sentence
// end closes the number and an opening mark starts a new one.
std::size_t run_length(const LineWords& words, std::size_t first) {
  std::size_t end = first + 1;
  while (end < words.size() && !ends_sentence(words[end - 1].suffix)) {
    const auto previous = words[end - 1].core;
    const auto& next = words[end];
    if (next.core == URDU_AND_WORD) {
      const bool joins = next.prefix.empty() && !ends_sentence(next.suffix) && is_hundred_or_scale_word(previous) &&
                         end + 1 < words.size() && joins_run(words[end + 1]);
      if (!joins) break;
      end += 2;
      continue;
    }
    if (!joins_run(next) || (is_unit_word(previous) && is_unit_word(next.core))) break;
    ++end;
  }
  return end - first;
}

// Single number words that are far more often ordinary words: "ایک" (also "a"),
// "نو", "دو" before "پہر" (noon), and the hundred or a scale word alone.
bool stays_a_word(const LineWords& words, std::size_t i) {
  const auto core = words[i].core;
  const auto value = urdu_number_word_value(core);
  if (value == 1 || value == 9) return true;
  if (value == 2 && words.core_is(i + 1, URDU_PAHAR_WORD)) return true;
  return is_hundred_or_scale_word(core);
}

// "دو ہزار پچیس" and "انیس سو ننانوے" are years, written without separators.
std::optional<std::uint64_t> spoken_year(std::span<const std::string_view> cores) {
  if (cores.size() != 3) return std::nullopt;
  const auto head = urdu_number_word_value(cores[0]);
  const auto tail = urdu_number_word_value(cores[2]);
  if (!head || !tail) return std::nullopt;
  if (*head == 2 && cores[1] == URDU_THOUSAND_WORD) return 2000u + *tail;
  if (*head >= 18 && *head <= 20 && cores[1] == URDU_HUNDRED_WORD) return *head * 100u + *tail;
  return std::nullopt;
}

std::optional<std::string> whole_number_text(std::span<const std::string_view> cores) {
  if (const auto year = spoken_year(cores)) return std::to_string(*year);
  const auto value = number_run_value(cores);
  if (!value) return std::nullopt;
  return with_thousands_separators(*value);
}

// "پانچ لاکھ تیس ہزار" gives "5 لاکھ 30 ہزار": each scale word after the value of
// its group, keeping its own punctuation.
std::optional<std::string> grouped_number_text(const LineWords& words, std::size_t first, std::size_t count) {
  std::vector<std::string> pieces;
  std::vector<std::string_view> group;
  for (std::size_t k = first; k < first + count; ++k) {
    const auto core = words[k].core;
    if (core == URDU_AND_WORD) {
      pieces.emplace_back(URDU_AND_WORD);
    } else if (scale_value(core)) {
      // A scale word with an empty group is one of itself, as in number_run_value.
      const auto multiplier = group.empty() ? std::optional<std::uint64_t>(1) : number_run_value(group);
      if (!multiplier) return std::nullopt;
      pieces.push_back(std::format("{} {}{}", *multiplier, core, words[k].suffix));
      group.clear();
    } else {
      group.push_back(core);
    }
  }
  if (!group.empty()) {
    const auto value = number_run_value(group);
    if (!value) return std::nullopt;
    pieces.push_back(std::to_string(*value));
  }
  return join_with_spaces(pieces);
}

std::optional<Rewrite> number_run(const LineWords& words, std::size_t i) {
  if (!is_number_word(words[i].core)) return std::nullopt;
  const auto count = run_length(words, i);
  if (count == 1 && stays_a_word(words, i)) return Rewrite{words.original(i, 1), 1};

  std::vector<std::string_view> cores;
  std::uint64_t largest_scale = 0;
  for (std::size_t k = i; k < i + count; ++k) {
    cores.push_back(words[k].core);
    largest_scale = std::max(largest_scale, scale_value(words[k].core).value_or(0));
  }
  const bool grouped = largest_scale >= SMALLEST_GROUPED_SCALE;
  const auto text = grouped ? grouped_number_text(words, i, count) : whole_number_text(cores);
  // A number too large to hold is left as it was spoken rather than written wrong.
  if (!text) return Rewrite{words.original(i, count), count};

  const auto& last = words[i + count - 1];
  const bool suffix_in_place = grouped && scale_value(last.core).has_value();
  return Rewrite{std::format("{}{}{}", words[i].prefix, *text, suffix_in_place ? "" : last.suffix), count};
}

// Tried in this order at every word; the first that applies wins.
constexpr Form FORMS[] = {
    hour_and_minutes,
    quarter_and_half_hours,
    one_and_two_and_a_half_hours,
    first_of_month,
    first_date,
    plus_a_half,
    decimal,
    hour_oclock,
    hour_oclock_short,
    number_run,
};

}  // namespace

WordParts split_word_punctuation(std::string_view word) {
  std::size_t prefix_end = 0;
  const Utf8Scalars scalars(word);
  for (auto it = scalars.begin(); it != scalars.end() && is_number_punctuation(*it); ++it) {
    prefix_end = it.next_offset();
  }
  const auto rest = word.substr(prefix_end);
  std::size_t core_end = 0;
  const Utf8Scalars rest_scalars(rest);
  for (auto it = rest_scalars.begin(); it != rest_scalars.end(); ++it) {
    if (!is_number_punctuation(*it)) core_end = it.next_offset();
  }
  return {word.substr(0, prefix_end), rest.substr(0, core_end), rest.substr(core_end)};
}

std::optional<std::uint8_t> urdu_number_word_value(std::string_view word) {
  const auto& map = number_word_map();
  const auto found = map.find(word);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

bool is_number_word(std::string_view word) { return is_unit_word(word) || is_hundred_or_scale_word(word); }

std::optional<std::uint64_t> number_run_value(std::span<const std::string_view> words) {
  std::uint64_t group = 0;  // the value since the last scale word
  bool group_has_words = false;
  std::uint64_t sum = 0;
  for (const auto word : words) {
    if (const auto unit = urdu_number_word_value(word)) {
      if (!checked_add(group, *unit)) return std::nullopt;
      group_has_words = true;
    } else if (word == URDU_HUNDRED_WORD) {
      if (group == 0) {
        group = 100;
      } else if (!checked_multiply(group, 100)) {
        return std::nullopt;
      }
      group_has_words = true;
    } else if (const auto scale = scale_value(word)) {
      // "ہزار پانچ سو" is 1,500: a scale word with nothing before it is one of itself.
      std::uint64_t amount = group_has_words ? group : 1;
      if (!checked_multiply(amount, *scale) || !checked_add(sum, amount)) return std::nullopt;
      group = 0;
      group_has_words = false;
    }
  }
  if (!checked_add(sum, group)) return std::nullopt;
  return sum;
}

std::string convert_urdu_number_words(std::string_view line) {
  const auto collapsed = collapse_whitespace(line);
  if (collapsed.empty()) return std::string(line);
  const LineWords words(split_at_spaces(collapsed));
  std::vector<std::string> out;
  out.reserve(words.size());
  std::size_t i = 0;
  while (i < words.size()) {
    std::optional<Rewrite> rewrite;
    for (const auto form : FORMS) {
      rewrite = form(words, i);
      if (rewrite) break;
    }
    if (!rewrite) rewrite = Rewrite{words.original(i, 1), 1};
    out.push_back(std::move(rewrite->text));
    i += rewrite->consumed;
  }
  return join_with_spaces(out);
}

std::string urdu_numbers_to_digits(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const auto newline = text.find('\n', start);
    out += convert_urdu_number_words(text.substr(start, newline - start));
    if (newline == std::string_view::npos) return out;
    out.push_back('\n');
    start = newline + 1;
  }
}

}  // namespace sprelo
