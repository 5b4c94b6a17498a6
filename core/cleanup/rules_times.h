#pragma once
// The rules pass's steps that read a word with its neighbours: clock times
// written with a colon, and self-corrections dropped (a number corrected
// across an Urdu marker, a weekday, month or relative day corrected across an
// English one). Each takes and returns the whole text.

#include <string>
#include <string_view>

namespace sprelo {

// "at 5.30" gives "at 5:30", "5.30 pm" gives "5:30 pm", "at 1430," gives
// "at 14:30,". A bare number or a "/" counts only after "at" or before
// "am"/"pm", so years ("by 2024") and dates ("at 12/25/2024") stay; after
// "at" a bare number must also end its clause ("at 100 degrees" stays).
// Amounts never change: "by 1.25%", "by 1.25 per cent", "at $9.30",
// "at 12.50 euros", "at 1.50 each", "at 2.50 per kilo". The two ends of a
// range change together or not at all: "from 9.30 to 11.45" gives "from 9:30
// to 11:45", "from 12.50 to 11.75" stays.
std::string format_clock_times(std::string_view text);

// "5 کلو نہیں 6 کلو" gives "6 کلو": the first number, its unit words and the
// marker go when the same units follow the second number. Up to two words may
// stand between a marker and the second number, none after a bare "نہیں".
std::string drop_corrected_numbers(std::string_view text);

// "on Monday, no, Tuesday" gives "on Tuesday". A correction never reaches
// across a sentence end: "Is it Monday? No, Tuesday." stays.
std::string drop_corrected_dates(std::string_view text);

// True when both words fold to different weekdays, different months, or
// different relative days (yesterday, today, tomorrow).
bool same_kind_date_words(std::string_view first, std::string_view second);

}  // namespace sprelo
