/*
 * Tests apply_rules end to end through tables of cases, each holding a transcript, a set of
 * RulesFlags and the exact expected output. The cases cover whitespace and dot runs, capitals,
 * custom words, clock times, number and date corrections across spoken markers, fillers and spoken
 * punctuation, and some run with one flag switched off to show that its step then leaves the text
 * alone. Further cases keep words that only look like fillers, times or corrections. Direct tests
 * cover the helpers exposed next to it: the date-word and number checks, the dash and full-width
 * mark normalisers, strip_trailing_commas and dominant_script.
 */
#include "core/cleanup/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/cleanup/rules_marks.h"
#include "core/cleanup/rules_times.h"

namespace sprelo {
namespace {

// Braced with no values, so every flag keeps its default; the cases using it show fillers, spoken
// marks and times all left as spoken.
constexpr RulesFlags ALL_OFF{};
// Designated initialisers must name the fields in their declared order, so this order must match
// RulesFlags.
constexpr RulesFlags ALL_ON{.remove_fillers = true, .spoken_punctuation = true, .format_times = true};

// These cases need no spoken markers. Runs of whitespace, including newlines and U+3000, become
// single spaces. Runs of two or more dots vanish, but lone dots and the U+2026 character stay.
// Text starts and sentence starts after ". ", "? " or "! " get a capital, so "e.g. this" becomes
// "E.g. This", but a dot inside "example.com" does not. Upper-casing uses the full mapping, so
// U+00DF becomes "SS". Weekdays and months get capitals, while "may" and "march" do so only next
// to a number or a context word other than "of".
TEST(Rules, ApplyRules) {
  // One custom word: the cases show the spoken "sprelo," written as "Sprelo," with its comma kept.
  const std::vector<Entry> sprelo = {{"Sprelo", {"sprelo"}}};
  // Each case labels itself with `what`, so a failing row can be named in the message.
  const struct {
    const char* what;
    std::string transcript;
    RulesFlags flags;
    std::string expected;
  } cases[] = {
      {"empty", "", ALL_ON, ""},
      {"only whitespace", "   \n\u3000 ", ALL_ON, ""},
      {"newlines are whitespace", "hello   world\n\nagain", ALL_OFF, "Hello world again"},
      {"dot run", "wait.... what", ALL_OFF, "Wait what"},
      {"dot run at the end", "the end..", ALL_OFF, "The end"},
      {"only a dot run", "..", ALL_ON, ""},
      {"ellipsis character stays", "wait\u2026 what", ALL_OFF, "Wait\u2026 what"},
      {"lone dots stay", "e.g. this is 3.5", ALL_OFF, "E.g. This is 3.5"},
      {"switches off keep spoken words", "um new line hello", ALL_OFF, "Um new line hello"},
      {"custom words", "i use sprelo, daily", ALL_OFF, "I use Sprelo, daily"},
      {"weekday", "see you monday", ALL_OFF, "See you Monday"},
      {"month in brackets", "on (friday) or in january", ALL_OFF, "On (Friday) or in January"},
      {"ambiguous month after a context word", "in may", ALL_OFF, "In May"},
      {"ambiguous month before a number", "it was may 5th", ALL_OFF, "It was May 5th"},
      {"ambiguous month after a number", "on the 5 may", ALL_OFF, "On the 5 May"},
      {"ambiguous month as a verb", "I may come and we march on", ALL_OFF, "I may come and we march on"},
      {"of is no date context", "the 3rd of march", ALL_OFF, "The 3rd of march"},
      {"ordinal after the month", "since then march 3rd", ALL_OFF, "Since then March 3rd"},
      {"no space before marks", "wait , what ? yes ; no : maybe !", ALL_OFF, "Wait, what? Yes; no: maybe!"},
      {"Urdu marks", "\u0628\u0627\u062A \u06D4 \u06A9\u06CC\u0627 \u061F", ALL_OFF,
       "\u0628\u0627\u062A\u06D4 \u06A9\u06CC\u0627\u061F"},
      {"doubled commas", "yes ,, no,,, ok", ALL_OFF, "Yes, no, ok"},
      {"apostrophe and hyphen keep their spaces", "a ' b x - y", ALL_OFF, "A ' b x - y"},
      {"leading separators", ",, yes", ALL_OFF, "Yes"},
      {"only separators", " :;", ALL_OFF, ""},
      {"sentence capitals", "hello. how are you? fine! ok", ALL_OFF, "Hello. How are you? Fine! Ok"},
      {"a dot inside a word is no sentence end", "see example.com now", ALL_OFF, "See example.com now"},
      {"starts with a non-letter", "\u00ABhello\u00BB", ALL_OFF, "\u00ABhello\u00BB"},
      {"full upper-case mapping", "\u00DFo gut", ALL_OFF, "SSo gut"},
      {"uncased letters come through", "\u0627\u0631\u062F\u0648. \u0928\u092E", ALL_OFF,
       "\u0627\u0631\u062F\u0648. \u0928\u092E"},
  };
  // EXPECT_EQ lets every case run after a failure, and streams the label into the message.
  for (const auto& c : cases) {
    EXPECT_EQ(apply_rules(c.transcript, sprelo, c.flags), c.expected) << c.what;
  }
}

// Clock times change only when times are on. "5.30" after "at", "from", "till" or before "pm"
// becomes "5:30". The slash form changes after "at" but not after "by". Bare digits such as "1430"
// or "930am" after "at" gain a colon, and leading zeros stay as written ("09:05"). "24.00", "5.3"
// and "12.60" stay, so the hour must be below 24 and the minutes two digits below 60. Years after
// "by", "from", "until" or "before", and full dates, are never times.
TEST(Rules, ApplyRulesTimesCorrectionsFillersAndSpokenPunctuation) {
  // With times off, the Urdu number cases stay whole too: "5", the marker and "6" all remain, and
  // number words are not turned into digits.
  constexpr RulesFlags NO_TIMES{.remove_fillers = true, .spoken_punctuation = true, .format_times = false};
  // With fillers off, "um" and "i mean" survive; only the capital changes.
  constexpr RulesFlags NO_FILLERS{.remove_fillers = false, .spoken_punctuation = true, .format_times = true};
  // With marks off, a spoken "comma" stays a word and so no longer sets "sorry" off: the whole
  // transcript comes back with only its first capital.
  constexpr RulesFlags NO_MARKS{.remove_fillers = true, .spoken_punctuation = false, .format_times = true};
  // Same row shape as the first test. Across an Urdu marker, the number before it gives way to the
  // number after it, and the marker goes, but only if the units match. A comma just before the
  // dropped number goes with it. Hesitations such as "uh", "hmm" or the Urdu hesitation vanish
  // even alone, leaving empty output. A filler that holds the sentence's closing mark leaves that
  // mark on the word before: "thanks, sorry." gives "Thanks.". A spoken "new paragraph" at the end
  // is dropped. "a comma" or "the period" after an article stays a word.
  const struct {
    const char* what;
    std::string transcript;
    RulesFlags flags;
    std::string expected;
  } cases[] = {
      // Clock times.
      {"after at", "meet at 5.30, ok", ALL_ON, "Meet at 5:30, ok"},
      {"before pm, first word", "5.30 pm works", ALL_ON, "5:30 pm works"},
      {"before P.M.", "see you 5.30 P.M.", ALL_ON, "See you 5:30 P.M."},
      {"slash after at", "at 5/30", ALL_ON, "At 5:30"},
      {"slash after by", "by 5/30", ALL_ON, "By 5/30"},
      {"from and till", "from 9.00 till 17.30", ALL_ON, "From 9:00 till 17:30"},
      {"bare after at", "at 1430, then", ALL_ON, "At 14:30, then"},
      {"bare before its meridiem", "at 930am", ALL_ON, "At 9:30am"},
      {"hours as written", "at 09.05", ALL_ON, "At 09:05"},
      {"out of range", "at 24.00 or at 5.3 or at 12.60", ALL_ON, "At 24.00 or at 5.3 or at 12.60"},
      {"at ends the text", "look at", ALL_ON, "Look at"},
      {"years are not times", "by 2024 from 1990 until 2000 before 1945", ALL_ON,
       "By 2024 from 1990 until 2000 before 1945"},
      {"dates are not times", "at 12/25/2024 or at 12.05.2024", ALL_ON, "At 12/25/2024 or at 12.05.2024"},
      {"times switched off", "at 5.30", NO_TIMES, "At 5.30"},
      // Numbers corrected across an Urdu marker.
      {"number", "5 \u0646\u06C1\u06CC\u06BA 6", ALL_ON, "6"},
      {"number with units",
       "\u0648\u0632\u0646 5 \u06A9\u0644\u0648\u060C \u0646\u06C1\u06CC\u06BA 6 \u06A9\u0644\u0648 \u06C1\u06D2",
       ALL_ON, "\u0648\u0632\u0646 6 \u06A9\u0644\u0648 \u06C1\u06D2"},
      {"different units stay", "5 \u06A9\u0644\u0648 \u0646\u06C1\u06CC\u06BA 6 \u06AF\u0631\u0627\u0645", ALL_ON,
       "5 \u06A9\u0644\u0648 \u0646\u06C1\u06CC\u06BA 6 \u06AF\u0631\u0627\u0645"},
      {"marker ends the text", "5 \u0646\u06C1\u06CC\u06BA", ALL_ON, "5 \u0646\u06C1\u06CC\u06BA"},
      {"comma before the number goes", "\u0642\u06CC\u0645\u062A\u060C 5 \u0646\u06C1\u06CC\u06BA 6", ALL_ON,
       "\u0642\u06CC\u0645\u062A 6"},
      {"numbers with times switched off", "5 \u0646\u06C1\u06CC\u06BA 6", NO_TIMES, "5 \u0646\u06C1\u06CC\u06BA 6"},
      // Urdu number words.
      {"number words corrected across a marker",
       "\u067E\u0627\u0646\u0686 \u06A9\u0644\u0648 \u0646\u06C1\u06CC\u06BA \u0686\u06BE \u06A9\u0644\u0648", ALL_ON,
       "6 \u06A9\u0644\u0648"},
      {"clock phrase",
       "\u0633\u0627\u0691\u06BE\u06D2 \u067E\u0627\u0646\u0686 \u0628\u062C\u06D2 \u0645\u0644\u06CC\u06BA "
       "\u06AF\u06D2",
       ALL_ON, "5:30 \u0628\u062C\u06D2 \u0645\u0644\u06CC\u06BA \u06AF\u06D2"},
      {"number before spoken punctuation",
       "\u0633\u0648 \u0627\u0648\u0631 \u067E\u0627\u0646\u0686 \u0631\u0648\u067E\u06D2 \u0641\u0644 "
       "\u0633\u0679\u0627\u067E",
       ALL_ON, "105 \u0631\u0648\u067E\u06D2\u06D4"},
      {"number words with times switched off", "\u067E\u0627\u0646\u0686 \u06A9\u0644\u0648", NO_TIMES,
       "\u067E\u0627\u0646\u0686 \u06A9\u0644\u0648"},
      // Dates corrected across English markers.
      {"weekday", "Let's meet on Monday, no, Tuesday", ALL_ON, "Let's meet on Tuesday"},
      {"connecting word", "on Monday sorry on Tuesday", ALL_ON, "On Tuesday"},
      {"two-word marker", "in March, I mean April", ALL_ON, "In April"},
      {"relative day", "today actually tomorrow", ALL_ON, "Tomorrow"},
      {"the same day twice", "Monday or no Monday", ALL_ON, "Monday or no Monday"},
      {"markers in a row", "Friday no sorry Saturday", ALL_ON, "Saturday"},
      {"a marker needs a word after it", "Monday. No.", ALL_ON, "Monday. No."},
      {"not across a question", "Is it Monday? No, Tuesday.", ALL_ON, "Is it Monday? No, Tuesday."},
      {"not across a marker's full stop", "on Monday, no. Tuesday then", ALL_ON, "On Monday, no. Tuesday then"},
      {"dates with every switch off", "on Monday, no, on Tuesday", ALL_OFF, "On Tuesday"},
      // Fillers.
      {"filler takes the comma before it", "so, um, we start", ALL_ON, "So we start"},
      {"filler between commas", "I, uh, think", ALL_ON, "I think"},
      {"only a filler stays", "Sorry!", ALL_ON, "Sorry!"},
      // Hesitations are never what was meant to be written, even alone.
      {"a hesitation alone", "uh", ALL_ON, ""},
      {"hesitations alone", "um, uh.", ALL_ON, ""},
      {"a hum alone", "hmm", ALL_ON, ""},
      {"an Urdu hesitation alone", "\u0627\u0645\u0645", ALL_ON, ""},
      {"an Urdu filler phrase alone", "\u06A9\u06CC\u0627 \u06A9\u06C1\u062A\u06D2 \u06C1\u06CC\u06BA", ALL_ON, ""},
      {"sorry opening a clause is an apology", "sorry I am late", ALL_ON, "Sorry I am late"},
      {"filler phrase", "it is, i mean, good", ALL_ON, "It is good"},
      {"Urdu filler phrase", "\u06A9\u06CC\u0627 \u06A9\u06C1\u062A\u06D2 \u06C1\u06CC\u06BA \u0648\u06C1 \u0622\u06CC\u0627",
       ALL_ON, "\u0648\u06C1 \u0622\u06CC\u0627"},
      {"my meaning stays", "\u0645\u06CC\u0631\u0627 \u0645\u0637\u0644\u0628 \u06C1\u06D2", ALL_ON,
       "\u0645\u06CC\u0631\u0627 \u0645\u0637\u0644\u0628 \u06C1\u06D2"},
      {"meaning alone goes", "\u0645\u0637\u0644\u0628 \u06CC\u06C1 \u06C1\u06D2", ALL_ON, "\u06CC\u06C1 \u06C1\u06D2"},
      {"fillers switched off", "um i mean hello", NO_FILLERS, "Um i mean hello"},
      // A filler that carries the sentence's closing mark leaves it on the word before.
      {"full stop stays on the word before", "see you friday, sorry. saturday works.", ALL_ON,
       "See you Friday. Saturday works."},
      {"full stop at the text's end", "thanks, sorry.", ALL_ON, "Thanks."},
      {"question mark and a hesitation", "is it friday, sorry? we start um.", ALL_ON, "Is it Friday? We start."},
      {"no second full stop", "we are late. sorry. the bus", ALL_ON, "We are late. The bus"},
      // Spoken marks beside a filler count as the marks they become.
      {"spoken commas set a filler off", "at 4 pm comma sorry comma 5 pm", ALL_ON, "At 4 pm 5 pm"},
      {"spoken commas around a filler phrase", "it is comma i mean comma good", ALL_ON, "It is good"},
      {"spoken full stop stays on the word before", "thanks comma sorry full stop", ALL_ON, "Thanks."},
      {"spoken full stops on both sides", "thanks full stop sorry full stop okay", ALL_ON, "Thanks. Okay"},
      {"spoken commas stay words with marks off", "at 4 pm comma sorry comma 5 pm", NO_MARKS,
       "At 4 pm comma sorry comma 5 pm"},
      // Spoken punctuation.
      {"comma and question mark", "hello comma how are you question mark", ALL_ON, "Hello, how are you?"},
      {"new line", "first line new line second line", ALL_ON, "First line\nSecond line"},
      {"new paragraph", "wait exclamation point new paragraph next", ALL_ON, "Wait!\n\nNext"},
      {"new paragraph at the end", "done new paragraph", ALL_ON, "Done"},
      {"talked about after an article", "put a comma here, the period of time, another comma", ALL_ON,
       "Put a comma here, the period of time, another comma"},
      {"capital and full stop attached", "yes Comma. no", ALL_ON, "Yes, no"},
      {"two commas become one", "yes comma comma no", ALL_ON, "Yes, no"},
      {"apostrophe keeps its spaces", "it apostrophe s", ALL_ON, "It ' s"},
      {"Urdu full stop", "\u0628\u0627\u062A \u062E\u062A\u0645 \u0641\u0644 \u0633\u0679\u0627\u067E", ALL_ON,
       "\u0628\u0627\u062A \u062E\u062A\u0645\u06D4"},
      {"Urdu phrase trimmed by its letters", "ok \u060C\u06A9\u0627\u0645\u0627 fine", ALL_ON, "Ok\u060C fine"},
      {"Urdu one before", "\u0627\u06CC\u06A9 \u06A9\u0627\u0645\u0627", ALL_ON, "\u0627\u06CC\u06A9 \u06A9\u0627\u0645\u0627"},
      {"Urdu putting verb after", "\u06A9\u0627\u0645\u0627 \u0644\u06AF\u0627\u0626\u06CC\u06BA", ALL_ON,
       "\u06A9\u0627\u0645\u0627 \u0644\u06AF\u0627\u0626\u06CC\u06BA"},
      {"English phrase after Urdu one", "\u0627\u06CC\u06A9 comma", ALL_ON, "\u0627\u06CC\u06A9,"},
      {"marks switched off", "hello comma", NO_MARKS, "Hello comma"},
      // English and Urdu mixed.
      {"time, Urdu comma, filler, full stop",
       "meeting at 5.30 pm \u06A9\u0627\u0645\u0627 um \u067E\u06BE\u0631 \u0645\u0644\u06CC\u06BA \u06AF\u06D2 full stop",
       ALL_ON, "Meeting at 5:30 pm\u060C \u067E\u06BE\u0631 \u0645\u0644\u06CC\u06BA \u06AF\u06D2."},
      {"Urdu number correction and English date correction",
       "\u0642\u06CC\u0645\u062A 5 \u0688\u0627\u0644\u0631 \u0646\u06C1\u06CC\u06BA 6 \u0688\u0627\u0644\u0631 \u06C1\u06D2 comma "
       "on Monday sorry Tuesday",
       ALL_ON, "\u0642\u06CC\u0645\u062A 6 \u0688\u0627\u0644\u0631 \u06C1\u06D2, on Tuesday"},
      {"my meaning, then an English time",
       "um \u0645\u06CC\u0631\u0627 \u0645\u0637\u0644\u0628 \u06CC\u06C1 \u06A9\u06C1 we meet at 930 am", ALL_ON,
       "\u0645\u06CC\u0631\u0627 \u0645\u0637\u0644\u0628 \u06CC\u06C1 \u06A9\u06C1 we meet at 9:30 am"},
  };
  // Date words are corrected across English markers when the word after the marker is of the same
  // kind: "Monday, no, Tuesday" keeps only "Tuesday", and a repeated "on" collapses. A question
  // mark or a full stop after the marker stops this, and so does the same day twice. These
  // corrections also run with ALL_OFF.
  for (const auto& c : cases) {
    // No custom words here, so only the built-in rules act.
    EXPECT_EQ(apply_rules(c.transcript, {}, c.flags), c.expected) << c.what;
  }
}

// Words that look like a filler, a time or a correction but carry meaning, each
// beside the nearest case that must still change.
TEST(Rules, ApplyRulesKeepsTheWordsMeant) {
  // The rows pair a kept phrase with the nearest one that changes. "sorry" and "i mean" go only
  // where a comma, a dash, a sentence start or a preceding hesitation sets them off. A bare number
  // after "at" becomes a time only where its clause ends (end of text, a comma, a full stop) or
  // before "pm". A percent word or sign, a currency word or sign, or "each", "apiece" or "per"
  // before a unit blocks a time. "per" before "the" or "your", or "each day", does not.
  const struct {
    const char* what;
    std::string transcript;
    RulesFlags flags;
    std::string expected;
  } cases[] = {
      // "sorry" and "i mean" go only where punctuation sets them off.
      {"apology and emphasis", "i'm sorry for the delay comma i mean it", ALL_ON, "I'm sorry for the delay, i mean it"},
      {"what i mean", "what i mean is that we need more time", ALL_ON, "What i mean is that we need more time"},
      {"sorry between commas", "at 4 pm, sorry, 5 pm", ALL_ON, "At 4 pm 5 pm"},
      {"sorry after a filler", "um, sorry, the meeting", ALL_ON, "The meeting"},
      {"sorry opening the text", "Sorry, the bus was late", ALL_ON, "The bus was late"},
      {"sorry opening a sentence", "we are late. sorry, the bus", ALL_ON, "We are late. The bus"},
      {"i mean between commas", "it is, i mean, good", ALL_ON, "It is good"},
      {"i mean before a lone dash", "that was it, i mean \u2014 really", ALL_ON, "That was it \u2014 really"},
      {"sorry alone is what was said", "sorry.", ALL_ON, "Sorry."},
      {"a word of its own after a hesitation", "um, sorry.", ALL_ON, "Sorry."},
      {"i mean alone is what was said", "i mean.", ALL_ON, "I mean."},
      {"other fillers go anywhere", "we um start", ALL_ON, "We start"},
      {"Urdu filler phrase anywhere",
       "\u0648\u06C1 \u06A9\u06CC\u0627 \u06A9\u06C1\u062A\u06D2 \u06C1\u06CC\u06BA \u0622\u06CC\u0627", ALL_ON,
       "\u0648\u06C1 \u0622\u06CC\u0627"},
      {"sorry still corrects a date", "on Monday sorry Tuesday", ALL_ON, "On Tuesday"},
      {"a talked-about comma sets nothing off", "put a comma sorry comma here", ALL_ON,
       "Put a comma sorry, here"},
      {"i mean still corrects a date", "in March i mean April", ALL_ON, "In April"},
      // After "at" a bare number is a time only where its clause ends.
      {"boiling point", "the water boils at 100 degrees", ALL_ON, "The water boils at 100 degrees"},
      {"price", "we sold them at 500 euros each", ALL_ON, "We sold them at 500 euros each"},
      {"bare before another word", "at 1430 tomorrow", ALL_ON, "At 1430 tomorrow"},
      {"bare before pm", "meet at 530 pm", ALL_ON, "Meet at 5:30 pm"},
      {"bare before a full stop", "meet at 1430.", ALL_ON, "Meet at 14:30."},
      {"bare before a comma", "at 1430, then", ALL_ON, "At 14:30, then"},
      {"bare closing the text", "meet at 1430", ALL_ON, "Meet at 14:30"},
      {"bare with PM attached", "at 930PM sharp", ALL_ON, "At 9:30PM sharp"},
      {"a decimal is no clause end", "at 100.5 degrees", ALL_ON, "At 100.5 degrees"},
      {"separated form before another word", "at 5.30 tomorrow", ALL_ON, "At 5:30 tomorrow"},
      // Percentages and prices are never times.
      {"percent word", "inflation went up by 1.25 percent", ALL_ON, "Inflation went up by 1.25 percent"},
      {"percent sign", "it rose by 1.25% until 9.30%.", ALL_ON, "It rose by 1.25% until 9.30%."},
      {"detached percent sign", "at 5.30 % a year", ALL_ON, "At 5.30 % a year"},
      {"currency sign attached", "down by $1.25 at \u20AC9.30", ALL_ON, "Down by $1.25 at \u20AC9.30"},
      {"currency sign before", "the fare is \u20A8 9.30 pm", ALL_ON, "The fare is \u20A8 9.30 pm"},
      {"time before percent talk", "by 9.30 the rate was 5 percent", ALL_ON, "By 9:30 the rate was 5 percent"},
      {"price in euros", "at 12.50 euros", ALL_ON, "At 12.50 euros"},
      {"price in other currencies", "at 1.50 dollars or at 2.25 pounds or at 3.75 rupees", ALL_ON,
       "At 1.50 dollars or at 2.25 pounds or at 3.75 rupees"},
      {"currency sign after", "at 12.50\u20AC or at 9.30 \u00A3 or at 4.30 \u20A8", ALL_ON,
       "At 12.50\u20AC or at 9.30 \u00A3 or at 4.30 \u20A8"},
      {"price each", "selling at 1.50 each", ALL_ON, "Selling at 1.50 each"},
      {"price apiece and per", "at 2.50 apiece or at 3.10 per kilo", ALL_ON, "At 2.50 apiece or at 3.10 per kilo"},
      {"each before a time word", "meet at 5.30 each day", ALL_ON, "Meet at 5:30 each day"},
      {"per cent", "it rose by 1.25 per cent", ALL_ON, "It rose by 1.25 per cent"},
      {"per a unit or a count", "at 2.50 per person or at 4.20 per hour or at 3.10 per 100", ALL_ON,
       "At 2.50 per person or at 4.20 per hour or at 3.10 per 100"},
      {"per as according to", "meet me at 7.45 per the invite or at 8.15 per your note", ALL_ON,
       "Meet me at 7:45 per the invite or at 8:15 per your note"},
      {"per with no word after it", "they sold at 2.50 per. the rest went at 3.10 per", ALL_ON,
       "They sold at 2.50 per. The rest went at 3.10 per"},
      {"per that a mark closes", "they sold at 2.50 per, the rest went at 3.10 per; some at 4.20 per: others",
       ALL_ON, "They sold at 2.50 per, the rest went at 3.10 per; some at 4.20 per: others"},
      {"per that a dash or an ellipsis closes",
       "at 2.50 per \u2014 or at 3.10 per\u2014 or at 4.20 per - or at 5.15 per\u2026 then", ALL_ON,
       "At 2.50 per \u2014 or at 3.10 per\u2014 or at 4.20 per - or at 5.15 per\u2026 then"},
      {"each that a dash closes", "selling at 1.50 each \u2014 or at 2.50 each", ALL_ON,
       "Selling at 1.50 each \u2014 or at 2.50 each"},
      // The two ends of a range are times together or numbers together.
      {"range of times", "from 9.30 to 11.45", ALL_ON, "From 9:30 to 11:45"},
      {"range ending before pm", "open 9.30 to 11.45 pm", ALL_ON, "Open 9:30 to 11:45 pm"},
      {"range of prices", "the price went from 12.50 to 11.75", ALL_ON, "The price went from 12.50 to 11.75"},
      {"range of times with until", "from 9.30 until 11.45", ALL_ON, "From 9:30 until 11:45"},
      {"range of prices with until or till", "the price went from 12.50 until 11.75 and from 12.50 till 11.75",
       ALL_ON, "The price went from 12.50 until 11.75 and from 12.50 till 11.75"},
      // Without "from", "until" and "till" are deadlines: the number before
      // keeps its own reading and the one after is read as after any "until".
      {"price before until", "drinks are 4.50 until 7.30 tonight", ALL_ON, "Drinks are 4.50 until 7:30 tonight"},
      {"price before until and a time before pm", "the offer is 19.99 until 5.30 pm", ALL_ON,
       "The offer is 19.99 until 5:30 pm"},
      {"price before till", "pints are 3.50 till 8.15", ALL_ON, "Pints are 3.50 till 8:15"},
      {"time after until alone", "wait until 5.30", ALL_ON, "Wait until 5:30"},
      {"range in euros", "from 12.50 to 13.20 euros", ALL_ON, "From 12.50 to 13.20 euros"},
      {"range of percentages", "up from 5.30 to 6.45 percent", ALL_ON, "Up from 5.30 to 6.45 percent"},
      {"a bare number after to is no range", "from 9.30 to 10 pm", ALL_ON, "From 9:30 to 10 pm"},
      {"pc after a number", "up by 2.50 pc and by 3.15pc", ALL_ON, "Up by 2.50 pc and by 3.15pc"},
      {"Arabic percent sign", "by 5.30\u066A and by 6.45 \u066A", ALL_ON, "By 5.30\u066A and by 6.45 \u066A"},
      {"Urdu percent word", "by 5.30 \u0641\u06CC\u0635\u062F", ALL_ON, "By 5.30 \u0641\u06CC\u0635\u062F"},
      // A bare Urdu "no" corrects a number only when the second number follows it.
      {"negated verb between",
       "\u0645\u06CC\u06BA \u067E\u0627\u0646\u0686 \u0628\u062C\u06D2 \u0646\u06C1\u06CC\u06BA "
       "\u0622 \u0633\u06A9\u062A\u0627 \u0686\u06BE \u0628\u062C\u06D2 \u0622\u0624\u06BA \u06AF\u0627",
       ALL_ON,
       "\u0645\u06CC\u06BA 5 \u0628\u062C\u06D2 \u0646\u06C1\u06CC\u06BA \u0622 \u0633\u06A9\u062A\u0627 "
       "6 \u0628\u062C\u06D2 \u0622\u0624\u06BA \u06AF\u0627"},
      {"hundreds corrected",
       "\u06C1\u0645\u06CC\u06BA \u067E\u0627\u0646\u0686 \u0633\u0648 \u0646\u06C1\u06CC\u06BA "
       "\u0686\u06BE \u0633\u0648 \u0644\u0648\u06AF \u0686\u0627\u06C1\u0626\u06CC\u06BA",
       ALL_ON, "\u06C1\u0645\u06CC\u06BA 600 \u0644\u0648\u06AF \u0686\u0627\u06C1\u0626\u06CC\u06BA"},
      {"bare no with units",
       "\u0648\u0632\u0646 5 \u06A9\u0644\u0648\u060C \u0646\u06C1\u06CC\u06BA 6 \u06A9\u0644\u0648 \u06C1\u06D2",
       ALL_ON, "\u0648\u0632\u0646 6 \u06A9\u0644\u0648 \u06C1\u06D2"},
      {"longer marker, a word between",
       "5 \u06A9\u0644\u0648 \u062C\u06CC \u0646\u06C1\u06CC\u06BA \u0634\u0627\u06CC\u062F 6 \u06A9\u0644\u0648",
       ALL_ON, "\u0634\u0627\u06CC\u062F 6 \u06A9\u0644\u0648"},
      {"doubled no, a word between", "5 \u0646\u06C1\u06CC\u06BA \u0646\u06C1\u06CC\u06BA \u0628\u0633 6", ALL_ON,
       "\u0628\u0633 6"},
  };
  // For ranges, "from X to Y" or "from X until Y" turns both ends into times or neither, judged as
  // a pair. Without "from", a number before "until" or "till" keeps its own reading, while the one
  // after becomes a time. A bare Urdu "no" followed by a negated verb corrects nothing, yet the
  // last two cases drop the earlier number even with one word between the marker and the new one,
  // and that word is kept.
  for (const auto& c : cases) {
    // Runs every row with an empty custom word list.
    EXPECT_EQ(apply_rules(c.transcript, {}, c.flags), c.expected) << c.what;
  }
}

// True only for two different date words of one kind (weekdays, months or relative days), ignoring
// case and surrounding punctuation such as commas, brackets and "!". The same day twice, a weekday
// against a month, or a non-date word gives false; apply_rules relies on this so "Monday or no
// Monday" stays.
TEST(Rules, SameKindDateWords) {
  EXPECT_TRUE(same_kind_date_words("Monday,", "tuesday"));
  EXPECT_TRUE(same_kind_date_words("(March)", "MAY"));
  EXPECT_TRUE(same_kind_date_words("today", "Tomorrow!"));
  EXPECT_FALSE(same_kind_date_words("Monday", "monday."));
  EXPECT_FALSE(same_kind_date_words("Monday", "May"));
  EXPECT_FALSE(same_kind_date_words("today", "later"));
}

// Accepts digits with thousands commas, an optional trailing comma or full stop, and an ordinal
// suffix in any case.
TEST(Rules, NumberOrOrdinal) {
  for (const char* word : {"5", "5,", "21st", "2nd.", "1,000", "3RD"}) EXPECT_TRUE(is_number_or_ordinal(word)) << word;
  // Rejects a range of ordinals, a number fused with a time suffix, a spelled-out number, empty
  // input, a suffix alone, and a suffix followed by more letters.
  for (const char* word : {"5th-6th", "5pm", "fifth", "", "st", "5sts"}) {
    EXPECT_FALSE(is_number_or_ordinal(word)) << word;
  }
}

// A plain function pointer lets both normalisers share one case table; `function` only labels the
// row.
TEST(Rules, MarkNormalisations) {
  const struct {
    const char* function;
    std::string (*apply)(std::string_view);
    std::string input;
    std::string expected;
  } cases[] = {
      {"dashes", replace_typographic_dashes, "wait \u2014 what", "wait, what"},
      {"dashes", replace_typographic_dashes, "wait\u2014what", "wait, what"},
      {"dashes", replace_typographic_dashes, "stop. \u2014 go", "stop. go"},
      {"dashes", replace_typographic_dashes, "\u2014 hello", "hello"},
      {"dashes", replace_typographic_dashes, "hello \u2014  ", "hello"},
      {"dashes", replace_typographic_dashes, "\u2014", ""},
      {"dashes", replace_typographic_dashes, "a \u2013 \u2013 b \u2015 c", "a, b, c"},
      {"dashes", replace_typographic_dashes, "a \u2014\u2014 b", "a, b"},
      {"dashes", replace_typographic_dashes, "\u0628\u0627\u062A \u2014 \u062E\u062A\u0645",
       "\u0628\u0627\u062A\u060C \u062E\u062A\u0645"},
      {"dashes", replace_typographic_dashes, "\u0628\u0627\u062A\u06D4 \u2014 x", "\u0628\u0627\u062A\u06D4 x"},
      {"dashes", replace_typographic_dashes, "end\n\u2014 next", "end\n, next"},
      {"dashes", replace_typographic_dashes, "1-2 stays", "1-2 stays"},
      {"full-width", normalize_fullwidth_punctuation, "Hello\u3002", "Hello."},
      {"full-width", normalize_fullwidth_punctuation, "\uFF01start\uFF1A", "!start:"},
      {"full-width", normalize_fullwidth_punctuation,
       "\u0633\u0644\u0627\u0645\uFF0C\u062F\u0646\u06CC\u0627\u3002\uFF1F\uFF1B",
       "\u0633\u0644\u0627\u0645\u060C\u062F\u0646\u06CC\u0627\u06D4\u061F\u061B"},
      {"full-width", normalize_fullwidth_punctuation, "\u0928\u092E\u0938\u094D\u0924\u0947\u3002\uFF0C",
       "\u0928\u092E\u0938\u094D\u0924\u0947\u0964,"},
      {"full-width", normalize_fullwidth_punctuation, "\u4F60\u597D\uFF0C\u4E16\u754C\u3002",
       "\u4F60\u597D,\u4E16\u754C."},
      // The last letter of the four scripts decides; ideographs leave the script as it was.
      {"full-width", normalize_fullwidth_punctuation, "\u0928\u092E x\uFF0E", "\u0928\u092E x."},
      {"full-width", normalize_fullwidth_punctuation, "\u0928\u092E \u4E16\u754C\u3002",
       "\u0928\u092E \u4E16\u754C\u0964"},
      {"full-width", normalize_fullwidth_punctuation, "\u09AC\u09BE\u0982\u09B2\u09BE\u3002",
       "\u09AC\u09BE\u0982\u09B2\u09BE."},
      {"full-width", normalize_fullwidth_punctuation, "\u09AC\u09BE\u0964", "\u09AC\u09BE\u0964"},
  };
  // On failure, the message shows which normaliser ran and on what input.
  for (const auto& c : cases) EXPECT_EQ(c.apply(c.input), c.expected) << c.function << "(" << c.input << ")";
}

// Commas, both ASCII and U+060C, are stripped in place, only from the end of the last word.
TEST(Rules, StripTrailingCommas) {
  // The first word keeps its commas because only the last word is touched; the last word, being
  // only a comma, becomes empty but stays in the vector.
  std::vector<std::string_view> words = {"so,,", "\u060C"};
  strip_trailing_commas(words);
  EXPECT_EQ(words, (std::vector<std::string_view>{"so,,", ""}));

  // A mixed run of both comma kinds at the end is removed in full: "yes,U+060C," gives "yes".
  words = {"well", "yes,\u060C,"};
  strip_trailing_commas(words);
  EXPECT_EQ(words, (std::vector<std::string_view>{"well", "yes"}));

  // An empty vector is left as it is; there is no last word to touch.
  words = {};
  strip_trailing_commas(words);
  EXPECT_TRUE(words.empty());
}

// Returns the script with the highest count, and a tie goes to the later script.
TEST(Rules, DominantScriptPrefersTheLaterScriptOnATie) {
  // Latin 3 and Arabic 3 tie, so Arabic, which comes later, wins.
  EXPECT_EQ(dominant_script({.latin = 3, .arabic = 3}), Script::Arabic);
  // The other count never competes: Latin 4 beats Arabic 3 even though other is 9.
  EXPECT_EQ(dominant_script({.latin = 4, .arabic = 3, .other = 9}), Script::Latin);
  EXPECT_EQ(dominant_script({.devanagari = 1}), Script::Devanagari);
  // With every count at zero, all four scripts tie and Bengali wins, so it is last in the tie
  // order.
  EXPECT_EQ(dominant_script({}), Script::Bengali);
}

}  // namespace
}  // namespace sprelo
