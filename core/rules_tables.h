#pragma once
// The word tables of the rules pass, each kept once here as ordered data.
// Words are compared in folded form (letters and digits, lower case); where a
// table's order matters, the first matching entry wins.

#include <array>
#include <string_view>

namespace sprelo {

inline constexpr std::array<std::string_view, 7> WEEKDAYS = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
};

inline constexpr std::array<std::string_view, 12> MONTHS = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december",
};

// Months that are also ordinary English words: capitalised only next to a date.
inline constexpr std::array<std::string_view, 3> AMBIGUOUS_MONTHS = {"march", "may", "august"};

// A previous word that makes an ambiguous month a date: "in may", "since august".
inline constexpr std::array<std::string_view, 11> DATE_CONTEXT_WORDS = {
    "in", "on", "by", "till", "last", "next", "this", "mid", "since", "until", "during",
};

inline constexpr std::array<std::string_view, 4> ORDINAL_ENDINGS = {"st", "nd", "rd", "th"};

}  // namespace sprelo
