#pragma once
// The words of spoken Urdu numbers, kept once here as ordered data: the unit
// words 0 to 99, the hundred word, the scale words and the clock and date words
// around them. Each word is written with its code points, so that look-alike
// Arabic letters (Farsi yeh U+06CC and yeh U+064A, keheh U+06A9 and kaf
// U+0643, heh goal U+06C1 and heh U+0647) cannot be swapped by accident.

#include <array>
#include <cstdint>
#include <string_view>

namespace sprelo {

struct UrduNumberWord {
  std::string_view word;
  std::uint8_t value;
};

// The unit words, values 0 to 99 in ascending order. Five values have a second
// written form, right after the first: 26, 47, 54 (with a shadda), 63 and 75.
inline constexpr std::array<UrduNumberWord, 105> URDU_NUMBER_WORDS = {{
    {"\u0635\u0641\u0631", 0},
    {"\u0627\u06CC\u06A9", 1},
    {"\u062F\u0648", 2},
    {"\u062A\u06CC\u0646", 3},
    {"\u0686\u0627\u0631", 4},
    {"\u067E\u0627\u0646\u0686", 5},
    {"\u0686\u06BE", 6},
    {"\u0633\u0627\u062A", 7},
    {"\u0622\u0679\u06BE", 8},
    {"\u0646\u0648", 9},
    {"\u062F\u0633", 10},
    {"\u06AF\u06CC\u0627\u0631\u06C1", 11},
    {"\u0628\u0627\u0631\u06C1", 12},
    {"\u062A\u06CC\u0631\u06C1", 13},
    {"\u0686\u0648\u062F\u06C1", 14},
    {"\u067E\u0646\u062F\u0631\u06C1", 15},
    {"\u0633\u0648\u0644\u06C1", 16},
    {"\u0633\u062A\u0631\u06C1", 17},
    {"\u0627\u0679\u06BE\u0627\u0631\u06C1", 18},
    {"\u0627\u0646\u06CC\u0633", 19},
    {"\u0628\u06CC\u0633", 20},
    {"\u0627\u06A9\u06CC\u0633", 21},
    {"\u0628\u0627\u0626\u06CC\u0633", 22},
    {"\u062A\u06CC\u0626\u0633", 23},
    {"\u0686\u0648\u0628\u06CC\u0633", 24},
    {"\u067E\u0686\u06CC\u0633", 25},
    {"\u0686\u06BE\u0628\u0628\u06CC\u0633", 26},
    {"\u0686\u06BE\u0628\u06CC\u0633", 26},  // second form
    {"\u0633\u062A\u0627\u0626\u06CC\u0633", 27},
    {"\u0627\u0679\u06BE\u0627\u0626\u06CC\u0633", 28},
    {"\u0627\u0646\u062A\u06CC\u0633", 29},
    {"\u062A\u06CC\u0633", 30},
    {"\u0627\u06A9\u062A\u06CC\u0633", 31},
    {"\u0628\u062A\u06CC\u0633", 32},
    {"\u062A\u06CC\u0646\u062A\u06CC\u0633", 33},
    {"\u0686\u0648\u0646\u062A\u06CC\u0633", 34},
    {"\u067E\u06CC\u0646\u062A\u06CC\u0633", 35},
    {"\u0686\u06BE\u062A\u06CC\u0633", 36},
    {"\u0633\u06CC\u0646\u062A\u06CC\u0633", 37},
    {"\u0627\u0691\u062A\u06CC\u0633", 38},
    {"\u0627\u0646\u062A\u0627\u0644\u06CC\u0633", 39},
    {"\u0686\u0627\u0644\u06CC\u0633", 40},
    {"\u0627\u06A9\u062A\u0627\u0644\u06CC\u0633", 41},
    {"\u0628\u06CC\u0627\u0644\u06CC\u0633", 42},
    {"\u062A\u06CC\u0646\u062A\u0627\u0644\u06CC\u0633", 43},
    {"\u0686\u0648\u0627\u0644\u06CC\u0633", 44},
    {"\u067E\u06CC\u0646\u062A\u0627\u0644\u06CC\u0633", 45},
    {"\u0686\u06BE\u06CC\u0627\u0644\u06CC\u0633", 46},
    {"\u0633\u06CC\u0646\u062A\u0627\u0644\u06CC\u0633", 47},
    {"\u0633\u0646\u062A\u0627\u0644\u06CC\u0633", 47},  // second form
    {"\u0627\u0691\u062A\u0627\u0644\u06CC\u0633", 48},
    {"\u0627\u0646\u0686\u0627\u0633", 49},
    {"\u067E\u0686\u0627\u0633", 50},
    {"\u0627\u06A9\u0627\u0648\u0646", 51},
    {"\u0628\u0627\u0648\u0646", 52},
    {"\u062A\u0631\u06CC\u067E\u0646", 53},
    {"\u0686\u0648\u0646", 54},
    {"\u0686\u0648\u0651\u0646", 54},  // second form
    {"\u067E\u0686\u067E\u0646", 55},
    {"\u0686\u06BE\u067E\u0646", 56},
    {"\u0633\u062A\u0627\u0648\u0646", 57},
    {"\u0627\u0679\u06BE\u0627\u0648\u0646", 58},
    {"\u0627\u0646\u0633\u0679\u06BE", 59},
    {"\u0633\u0627\u0679\u06BE", 60},
    {"\u0627\u06A9\u0633\u0679\u06BE", 61},
    {"\u0628\u0627\u0633\u0679\u06BE", 62},
    {"\u062A\u0631\u0633\u0679\u06BE", 63},
    {"\u062A\u0631\u06CC\u0633\u0679\u06BE", 63},  // second form
    {"\u0686\u0648\u0646\u0633\u0679\u06BE", 64},
    {"\u067E\u06CC\u0646\u0633\u0679\u06BE", 65},
    {"\u0686\u06BE\u06CC\u0627\u0633\u0679\u06BE", 66},
    {"\u0633\u0691\u0633\u0679\u06BE", 67},
    {"\u0627\u0691\u0633\u0679\u06BE", 68},
    {"\u0627\u0646\u06C1\u062A\u0631", 69},
    {"\u0633\u062A\u0631", 70},
    {"\u0627\u06A9\u06C1\u062A\u0631", 71},
    {"\u0628\u06C1\u062A\u0631", 72},
    {"\u062A\u06C1\u062A\u0631", 73},
    {"\u0686\u0648\u06C1\u062A\u0631", 74},
    {"\u067E\u0686\u06C1\u062A\u0631", 75},
    {"\u067E\u0686\u06BE\u062A\u0631", 75},  // second form
    {"\u0686\u06BE\u06C1\u062A\u0631", 76},
    {"\u0633\u062A\u062A\u0631", 77},
    {"\u0627\u0679\u06BE\u062A\u0631", 78},
    {"\u0627\u0646\u0627\u0633\u06CC", 79},
    {"\u0627\u0633\u06CC", 80},
    {"\u0627\u06A9\u06CC\u0627\u0633\u06CC", 81},
    {"\u0628\u06CC\u0627\u0633\u06CC", 82},
    {"\u062A\u0631\u0627\u0633\u06CC", 83},
    {"\u0686\u0648\u0631\u0627\u0633\u06CC", 84},
    {"\u067E\u0686\u0627\u0633\u06CC", 85},
    {"\u0686\u06BE\u06CC\u0627\u0633\u06CC", 86},
    {"\u0633\u062A\u0627\u0633\u06CC", 87},
    {"\u0627\u0679\u06BE\u0627\u0633\u06CC", 88},
    {"\u0646\u0648\u0627\u0633\u06CC", 89},
    {"\u0646\u0648\u06D2", 90},
    {"\u0627\u06A9\u0627\u0646\u0648\u06D2", 91},
    {"\u0628\u0627\u0646\u0648\u06D2", 92},
    {"\u062A\u0631\u0627\u0646\u0648\u06D2", 93},
    {"\u0686\u0648\u0631\u0627\u0646\u0648\u06D2", 94},
    {"\u067E\u0686\u0627\u0646\u0648\u06D2", 95},
    {"\u0686\u06BE\u06CC\u0627\u0646\u0648\u06D2", 96},
    {"\u0633\u062A\u0627\u0646\u0648\u06D2", 97},
    {"\u0627\u0679\u06BE\u0627\u0646\u0648\u06D2", 98},
    {"\u0646\u0646\u0627\u0646\u0648\u06D2", 99},
}};

struct UrduScaleWord {
  std::string_view word;
  std::uint64_t value;
};

// The scale words: arab, crore, lakh and thousand.
inline constexpr std::string_view URDU_ARAB_WORD = "\u0627\u0631\u0628";
inline constexpr std::string_view URDU_CRORE_WORD = "\u06A9\u0631\u0648\u0691";
inline constexpr std::string_view URDU_LAKH_WORD = "\u0644\u0627\u06A9\u06BE";
inline constexpr std::string_view URDU_THOUSAND_WORD = "\u06C1\u0632\u0627\u0631";

inline constexpr std::array<UrduScaleWord, 4> URDU_SCALE_WORDS = {{
    {URDU_ARAB_WORD, 1'000'000'000},
    {URDU_CRORE_WORD, 10'000'000},
    {URDU_LAKH_WORD, 100'000},
    {URDU_THOUSAND_WORD, 1'000},
}};

inline constexpr std::string_view URDU_HUNDRED_WORD = "\u0633\u0648";  // 100

// The grammar around the numbers.
inline constexpr std::string_view URDU_AND_WORD = "\u0627\u0648\u0631";           // and
inline constexpr std::string_view URDU_OCLOCK_WORD = "\u0628\u062C\u06D2";        // o'clock
inline constexpr std::string_view URDU_OCLOCK_SHORT_WORD = "\u0628\u062C";        // o'clock, short form
inline constexpr std::string_view URDU_MINUTES_LINK_WORD = "\u06A9\u0631";        // links an hour and its minutes
inline constexpr std::string_view URDU_MINUTES_WORD = "\u0645\u0646\u0679";       // minutes
inline constexpr std::string_view URDU_QUARTER_PAST_WORD = "\u0633\u0648\u0627";  // quarter past
inline constexpr std::string_view URDU_HALF_PAST_WORD = "\u0633\u0627\u0691\u06BE\u06D2";  // half past; plus a half
inline constexpr std::string_view URDU_QUARTER_TO_WORD = "\u067E\u0648\u0646\u06D2";       // quarter to
inline constexpr std::string_view URDU_ONE_AND_A_HALF_WORD = "\u0688\u06CC\u0691\u06BE";   // one and a half
inline constexpr std::string_view URDU_TWO_AND_A_HALF_WORD = "\u0688\u06BE\u0627\u0626\u06CC";  // two and a half
inline constexpr std::string_view URDU_FIRST_OF_MONTH_WORD = "\u06CC\u06A9\u0645";    // the first (of a month)
inline constexpr std::string_view URDU_FIRST_WORD = "\u067E\u06C1\u0644\u06CC";       // first
inline constexpr std::string_view URDU_DATE_WORD = "\u062A\u0627\u0631\u06CC\u062E";  // date
inline constexpr std::string_view URDU_DECIMAL_POINT_WORD = "\u0627\u0639\u0634\u0627\u0631\u06CC\u06C1";
// A watch of the day: "دو پہر" is noon, not the number 2.
inline constexpr std::string_view URDU_PAHAR_WORD = "\u067E\u06C1\u0631";

}  // namespace sprelo
