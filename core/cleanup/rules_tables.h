#pragma once
// The word tables of the rules pass, each kept once here as ordered data.
// Words are compared in folded form (letters and digits, lower case); where a
// table's order matters, the first matching entry wins.

#include <array>
#include <string_view>

namespace sprelo {

// Words that introduce a correction in English ("on Monday, no, Tuesday").
// The guardrails reuse them to recognise a self-correction.
inline constexpr std::array<std::string_view, 8> ENGLISH_CORRECTION_MARKERS = {
    "or no", "er no", "i mean", "make it", "no", "sorry", "actually", "rather",
};

// Words that introduce a correction in Urdu ("5 کلو نہیں 6 کلو").
inline constexpr std::array<std::string_view, 11> URDU_CORRECTION_MARKERS = {
    "\u0627\u0631\u06D2 \u0646\u06C1\u06CC\u06BA \u0645\u0639\u0627\u0641 \u06A9\u06CC\u062C\u06CC\u06D2 \u06AF\u0627",  // ارے نہیں معاف کیجیے گا
    "\u0627\u0631\u06D2 \u0646\u06C1\u06CC\u06BA \u0645\u0639\u0627\u0641 \u06A9\u0631\u0646\u0627",  // ارے نہیں معاف کرنا
    "\u0646\u06C1\u06CC\u06BA \u0645\u06CC\u0631\u0627 \u0645\u0637\u0644\u0628 \u06CC\u06C1",       // نہیں میرا مطلب یہ
    "\u0645\u06CC\u0631\u0627 \u0645\u0637\u0644\u0628 \u06CC\u06C1",                               // میرا مطلب یہ
    "\u0646\u06C1\u06CC\u06BA \u0646\u06C1\u06CC\u06BA",                                          // نہیں نہیں
    "\u0627\u0631\u06D2 \u0646\u06C1\u06CC\u06BA",                                                // ارے نہیں
    "\u0627\u0648\u06C1 \u0646\u06C1\u06CC\u06BA",                                                // اوہ نہیں
    "\u062C\u06CC \u0646\u06C1\u06CC\u06BA",                                                      // جی نہیں
    "\u0646\u06C1\u06CC\u06BA actually",                                                         // نہیں actually
    "oh wait",
    "\u0646\u06C1\u06CC\u06BA",  // نہیں
};

// The marker "نہیں" (no) alone also negates a verb: "5 بجے نہیں آ سکتا 6 بجے
// آؤں گا" (can't come at 5, will come at 6) corrects nothing. Alone it
// corrects a number only when the second number follows it directly.
inline constexpr std::string_view URDU_BARE_NO_MARKER = URDU_CORRECTION_MARKERS.back();

// A previous word that makes a number a clock time; after "at" (or before
// "am"/"pm") a bare "1430" and a "5/30" count too.
inline constexpr std::array<std::string_view, 8> TIME_CONTEXT_WORDS = {
    "at", "by", "from", "till", "until", "after", "around", "before",
};
inline constexpr std::array<std::string_view, 2> MERIDIEM_WORDS = {"am", "pm"};

// A number next to these is an amount, never a clock time: "1.25 percent",
// "1.25 per cent", "5.30 pc", "1.25%", "$9.30", "€ 5.30", "12.50 euros".
inline constexpr std::array<std::string_view, 4> PERCENT_WORDS = {
    "percent", "per cent", "pc",
    "\u0641\u06CC\u0635\u062F",  // فیصد
};
inline constexpr std::array<std::string_view, 2> PERCENT_SIGNS = {"%", "\u066A"};  // % ٪
inline constexpr std::array<std::string_view, 6> CURRENCY_SIGNS = {
    "$", "\u20AC", "\u00A3", "\u00A5", "\u20B9", "\u20A8",  // $ € £ ¥ ₹ ₨
};
inline constexpr std::array<std::string_view, 8> CURRENCY_WORDS = {
    "euro", "euros", "dollar", "dollars", "pound", "pounds", "rupee", "rupees",
};

// A word after a number that makes it a price: "at 1.50 apiece", "at 2.50 per
// kilo". "each" counts only where it closes the clause ("at 1.50 each"), since
// "at 5.30 each day" is a time; "per" only where a unit or count follows it.
inline constexpr std::array<std::string_view, 1> PRICE_WORDS = {"apiece"};
inline constexpr std::string_view EACH_WORD = "each";
inline constexpr std::string_view PER_WORD = "per";

// Words after "per" that make it mean "according to", not a rate: "at 7.45
// per the invite", "per your note".
inline constexpr std::array<std::string_view, 14> NOT_A_RATE_AFTER_PER = {
    "the", "a", "an", "this", "that", "these", "those", "my", "your", "his", "her", "its", "our", "their",
};

// Marks that close a clause, attached to its last word or standing alone
// after it: "at 2.50 per, the rest", "at 1.50 each — or less".
inline constexpr std::array<std::string_view, 10> CLAUSE_CLOSING_MARKS = {
    ".", "?", "!", ",", ";", ":", "\u2026", "-", "\u2013", "\u2014",
};

// The word between two numbers that makes them a range: "9.30 to 11.45".
inline constexpr std::string_view RANGE_WORD = "to";
// Deadline words, which make a range only where "from" opens it: "from 9.30
// until 11.45" is one, "4.50 until 7.30 tonight" a price and a deadline.
inline constexpr std::array<std::string_view, 2> RANGE_WORDS_AFTER_FROM = {"until", "till"};
inline constexpr std::string_view RANGE_OPENING_WORD = "from";

// Words a corrected date may drop with it: "on Monday, no, on Tuesday".
inline constexpr std::array<std::string_view, 8> CONNECTING_WORDS = {"the", "for", "in", "on", "at", "by", "of", "to"};

inline constexpr std::array<std::string_view, 2> FILLER_PHRASES = {
    "\u06A9\u06CC\u0627 \u06A9\u06C1\u062A\u06D2 \u06C1\u06CC\u06BA",  // کیا کہتے ہیں
    "i mean",
};

// Fillers that are also words of their own ("I'm sorry for the delay", "what
// i mean is"): they go only where punctuation or the text's edge sets them
// off on both sides, as a hesitation ("at 4 pm, sorry, 5 pm").
inline constexpr std::array<std::string_view, 2> SET_OFF_ONLY_FILLERS = {"sorry", "i mean"};

inline constexpr std::array<std::string_view, 11> FILLER_WORDS = {
    "um", "uh", "er", "umm", "uhh", "uhm", "erm", "hmm", "ummm", "sorry",
    "\u0627\u0645\u0645",  // امم
};

// "مطلب" (meaning) is a filler except right after "میرا" (my), where the two
// words mean "my meaning".
inline constexpr std::string_view MEANING_WORD = "\u0645\u0637\u0644\u0628";
inline constexpr std::string_view MY_WORD = "\u0645\u06CC\u0631\u0627";

// A spoken punctuation phrase and the mark it becomes.
struct SpokenMark {
  std::string_view phrase;
  std::string_view mark;
};

// Compared by letter span (trimmed, not folded), and tried before the English table.
inline constexpr std::array<SpokenMark, 4> URDU_SPOKEN_PUNCTUATION = {{
    {"\u0641\u0644 \u0633\u0679\u0627\u067E", "\u06D4"},                           // فل سٹاپ, full stop
    {"\u0633\u0648\u0627\u0644\u06CC\u06C1 \u0646\u0634\u0627\u0646", "\u061F"},  // سوالیہ نشان, question mark
    {"\u06A9\u0627\u0645\u0627", "\u060C"},                                       // کاما, comma
    {"\u0646\u0626\u06CC \u0644\u0627\u0626\u0646", "\n"},                          // نئی لائن, new line
}};

inline constexpr std::array<SpokenMark, 12> ENGLISH_SPOKEN_PUNCTUATION = {{
    {"new paragraph", "\n\n"},
    {"new line", "\n"},
    {"exclamation mark", "!"},
    {"exclamation point", "!"},
    {"question mark", "?"},
    {"full stop", "."},
    {"semicolon", ";"},
    {"apostrophe", "'"},
    {"comma", ","},
    {"period", "."},
    {"colon", ":"},
    {"hyphen", "-"},
}};

// A last output word that shows an English punctuation word is talked about: "a comma".
inline constexpr std::array<std::string_view, 6> ENGLISH_TALKED_ABOUT_WORDS = {
    "a", "an", "the", "any", "that", "another",
};

// The same for Urdu: "ایک" (one, a) before the phrase...
inline constexpr std::string_view URDU_ONE_WORD = "\u0627\u06CC\u06A9";

// ...or a verb of putting a mark in right after it: "کاما لگائیں".
inline constexpr std::array<std::string_view, 5> URDU_PUTTING_VERBS = {
    "\u0688\u0627\u0644",                    // ڈال
    "\u0688\u0627\u0644\u0648",              // ڈالو
    "\u0644\u06AF\u0627\u0624",              // لگاؤ
    "\u0644\u06AF\u0627\u0626\u06CC\u06BA",  // لگائیں
    "\u0644\u06AF\u0627\u0626\u06CC\u0646",  // لگائین
};

inline constexpr std::array<std::string_view, 7> WEEKDAYS = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
};

inline constexpr std::array<std::string_view, 12> MONTHS = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december",
};

inline constexpr std::array<std::string_view, 3> RELATIVE_DAYS = {"yesterday", "today", "tomorrow"};

// Months that are also ordinary English words: capitalised only next to a date.
inline constexpr std::array<std::string_view, 3> AMBIGUOUS_MONTHS = {"march", "may", "august"};

// A previous word that makes an ambiguous month a date: "in may", "since august".
inline constexpr std::array<std::string_view, 11> DATE_CONTEXT_WORDS = {
    "in", "on", "by", "till", "last", "next", "this", "mid", "since", "until", "during",
};

inline constexpr std::array<std::string_view, 4> ORDINAL_ENDINGS = {"st", "nd", "rd", "th"};

}  // namespace sprelo
