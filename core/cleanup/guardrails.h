#pragma once
// The guardrails decide whether a language model's output is still a repair of
// the dictated text, and check a transcript before any clean-up (noise tags,
// an echoed custom-words prompt, an implausible or wrong script). Every check
// is a pure function of its arguments and never fails.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/text/languages.h"

namespace sprelo {

enum class GuardrailVerdict : std::uint8_t {
  None,         // the output passes
  Short,        // too short for the input
  Long,         // too long for the input
  Content,      // empty, a refusal or an assistant's preamble
  Translated,   // its script fits neither the input nor the dictation languages
  Implausible,  // a transcript's letters are mostly of no dictation script
  Rewritten,    // too many words changed or added
  Truncated,    // a tail or head of the input with a real beginning or ending cut off
};

// The verdict's word, as it follows "rejected:" in a dictation's stage text.
std::string_view guardrail_verdict_word(GuardrailVerdict verdict);

// Openings of a refusal or of an assistant's preamble, compared in lower case
// with the start of the output, as whole words; the typographic single quotes
// of an output read as the apostrophe.
inline constexpr std::array<std::string_view, 17> REFUSAL_PREFIXES = {
    "i'm sorry",
    "i am sorry",
    "i cannot assist",
    "i cannot help",
    "i cannot process",
    "i cannot comply",
    "i cannot fulfill",
    "i can't assist",
    "i can't help with",
    "i'm unable to process",
    "i am unable to process",
    "as an ai",
    "here is a summary",
    "here is the repaired",
    "here's the repaired",
    "here is the corrected",
    "the corrected transcript",
};

// A bracketed tag whose folded content is one of these is noise, not speech.
inline constexpr std::array<std::string_view, 17> NOISE_TAGS = {
    "blank",    "pause",        "music",        "noise",           "silence",          "applause",
    "laughter", "nospeech",     "inaudible",    "blankaudio",      "laughs",           "sighs",
    "coughs",   "clearsthroat", "dramaticmusic", "backgroundnoise", "indistinctchatter",
};

// Folded words that a repair may drop from the start or the end of a
// dictation without having cut it short: hesitations, short connecting words,
// "sorry", the Urdu hesitation and "kya kehte hain", and "i mean".
inline constexpr std::array<std::string_view, 24> DROPPABLE_HEAD_WORDS = {
    "um",  "uh",  "er",  "umm", "uhh", "uhm", "erm", "hmm",
    "ummm", "in",  "on",  "at",  "by",  "of",  "to",  "the",
    "for", "sorry",
    "\u0627\u0645\u0645",                      // امم
    "\u06A9\u06CC\u0627",                      // کیا
    "\u06A9\u06C1\u062A\u06D2",                // کہتے
    "\u06C1\u06CC\u06BA",                      // ہیں
    "i",   "mean",
};

// Whether the model's output `out` is still a repair of the rules text `raw`,
// for a dictation in `languages`: None, or the first check that failed
// (Content, Translated, Short or Long, Truncated, Rewritten).
GuardrailVerdict check_cleaned_text(std::string_view raw, std::string_view out, std::span<const Language> languages);

// True when the words dropped from the start of a dictation (at least one)
// hold a correction marker or are all droppable head words: the model
// resolved a self-correction or left out a hesitation.
bool head_holds_self_correction(std::span<const std::string_view> dropped);

// The text without its noise tags: "(" or "[" up to the first matching closer,
// whose folded content is a noise tag. Other tags, unclosed brackets and the
// spaces around a dropped tag stay as they were.
std::string strip_noise_annotations(std::string_view text);

// True when the text, once its noise tags are gone, has at least one letter.
bool has_spoken_letters(std::string_view text);

// The folded words of the text joined by single spaces, empty ones left out.
std::string normalize_for_echo(std::string_view text);

// True when a transcript of three or more words only repeats part of the
// speech model's custom-words prompt `vocabulary` (matched on characters, not
// on word boundaries).
bool is_vocabulary_echo(std::string_view transcript, std::string_view vocabulary);

// Implausible when more than 15% of the text's letters belong to no known
// script, or none of them to a script of the languages; otherwise None.
GuardrailVerdict check_script_plausible(std::string_view text, std::span<const Language> languages);

// True when the text has no letter of the language's own script but more than
// 5% of its letters in Arabic, Devanagari or Bengali script not of the
// language: a prompted decode that flipped script. Latin never counts.
bool is_wrong_script_for_language(std::string_view text, Language language);

}  // namespace sprelo
