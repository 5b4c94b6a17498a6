#pragma once
// The rules pass: turns a raw transcript into finished text without a language
// model (whitespace and dot runs, custom words, clock times, Urdu number words,
// self-corrections, fillers, spoken punctuation, weekday and month capitals,
// spacing around punctuation, sentence capitals). A pure function of the text,
// the custom words and its switches: it keeps no state and cannot fail.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cleanup/dictionary.h"
#include "core/text/languages.h"

namespace sprelo {

// The three switches of the pass, copied from the user's clean-up settings.
struct RulesFlags {
  bool remove_fillers = false;      // filler words and filler phrases are dropped
  bool spoken_punctuation = false;  // spoken punctuation words become marks
  bool format_times = false;        // clock times, Urdu number words and number self-corrections
};

// The finished text of `transcript`; empty when the transcript holds nothing
// but whitespace. `entries` are the custom words in stored order.
std::string apply_rules(std::string_view transcript, std::span<const Entry> entries, RulesFlags flags);

// While the last word ends with "," or "،", removes that character; a word
// that becomes empty keeps its place. Used when words are dropped, so that no
// comma is left hanging before them.
void strip_trailing_commas(std::vector<std::string_view>& words);

// The script with the most letters among Latin, Arabic, Devanagari and
// Bengali; on a tie the later of them wins, so all-zero counts give Bengali.
Script dominant_script(const ScriptCounts& counts);

}  // namespace sprelo
