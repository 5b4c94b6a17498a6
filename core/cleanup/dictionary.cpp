/*
 * Keeps the user's custom words in usable form. It builds the seed list, cleans entries before
 * they are saved, rewrites transcripts by swapping heard forms for canonical spellings, and builds
 * a short vocabulary prompt from the canonical forms. Each function works on its own and needs no
 * call order.
 */
#include "core/cleanup/dictionary.h"

#include "core/text/phrases.h"
#include "core/text/unicode.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

constexpr std::string_view SEED_CANONICAL = "Sprelo";
// Counted in Unicode scalars, not bytes, and the count includes the final period.
constexpr std::size_t VOCABULARY_LIMIT = 180;

// C0 controls, DEL and the C1 range; a term holding any of them is refused outright.
bool is_control_character(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Terms the speech model can use: some letter or digit, and no control character.
bool is_prompt_term(std::string_view term) {
  bool has_letter_or_digit = false;
  // The loop keeps going after a letter is found, so a control character anywhere still refuses
  // the term.
  for (const char32_t c : Utf8Scalars(term)) {
    if (is_control_character(c)) return false;
    has_letter_or_digit = has_letter_or_digit || is_letter_or_digit(c);
  }
  return has_letter_or_digit;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for ([[maybe_unused]] const char32_t c : Utf8Scalars(text)) ++count;
  return count;
}

// The characters after the word's last letter or digit, in order.
std::string_view trailing_punctuation(std::string_view word) {
  // When the word has no letter or digit this stays 0, so the whole word comes back: "..." gives
  // "...", while "spray," gives ",".
  std::size_t end_of_letters = 0;
  const Utf8Scalars scalars(word);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    // next_offset is a byte offset, so the substr below cuts in bytes right after the last letter
    // or digit.
    if (is_letter_or_digit(*it)) end_of_letters = it.next_offset();
  }
  return word.substr(end_of_letters);
}

}  // namespace

Dictionary seed_dictionary() {
  return {{Entry{std::string(SEED_CANONICAL), {"sprelo", "spreelo", "sprello", "sprailo", "spray low"}}}};
}

std::vector<Entry> normalize_dictionary_entries(std::span<const Entry> entries) {
  std::vector<Entry> cleaned;
  for (const auto& entry : entries) {
    const auto canonical = trim_white_space(entry.canonical);
    if (canonical.empty()) continue;
    Entry kept{std::string(canonical), {}};
    for (const auto& heard : entry.heard) {
      auto form = lower_case(trim_white_space(heard));
      if (!form.empty()) kept.heard.push_back(std::move(form));
    }
    cleaned.push_back(std::move(kept));
  }
  return cleaned;
}

std::string apply_dictionary(std::span<const Entry> entries, std::string_view text) {
  if (text.empty() || entries.empty()) return std::string(text);

  // Heard forms in the order they are tried, lower-cased once, with the canonical form each gives.
  struct HeardForm {
    std::string lowered;
    std::size_t word_count;
    std::string_view canonical;
  };
  // Built in entry order, then heard order, so the first entry whose form matches wins even if a
  // later one holds a longer form.
  std::vector<HeardForm> forms_to_try;
  for (const auto& entry : entries) {
    for (const auto& heard : entry.heard) {
      auto lowered = lower_case(heard);
      const auto word_count = phrase_word_count(lowered);
      forms_to_try.push_back({std::move(lowered), word_count, entry.canonical});
    }
  }

  // Forms are matched against the folded words, but the output copies the original words, so
  // unmatched text keeps its case and marks.
  const auto words = split_at_spaces(text);
  const auto folded = fold_words(words);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < words.size();) {
    // Empty words from double blanks still get a space here, which is how double blanks survive
    // the join.
    if (i > 0) out.push_back(' ');
    const HeardForm* match = nullptr;
    for (const auto& form : forms_to_try) {
      if (phrase_matches_at(folded, i, form.lowered)) {
        match = &form;
        break;
      }
    }
    if (match == nullptr) {
      out.append(words[i]);
      ++i;
      continue;
    }
    // The canonical form replaces all word_count words, and the last of them, words[i - 1],
    // supplies the punctuation: "spray low." becomes "Sprelo.".
    i += match->word_count;
    out.append(match->canonical);
    out.append(trailing_punctuation(words[i - 1]));
  }
  return out;
}

std::optional<std::string> dictionary_vocabulary(const Dictionary& dictionary) {
  std::string prompt;
  std::size_t length = 0;  // in characters, without the final period
  for (const auto& entry : dictionary.entries) {
    const auto term = trim_white_space(entry.canonical);
    if (!is_prompt_term(term)) continue;
    const auto separator = prompt.empty() ? 0 : 2;
    // Example: with "Sprelo" kept, length is 6, and the term "Zorbix" gives 6 + 2 + 6 = 14; the +
    // 1 below leaves room for the period.
    const auto with_term = length + separator + scalar_count(term);
    // This is a break, not a continue: once one term does not fit, shorter terms after it are left
    // out too.
    if (with_term + 1 > VOCABULARY_LIMIT) break;
    if (!prompt.empty()) prompt.append(", ");
    prompt.append(term);
    length = with_term;
  }
  if (prompt.empty()) return std::nullopt;
  prompt.push_back('.');
  return prompt;
}

bool has_user_added_entries(const Dictionary& dictionary) {
  const auto seed = lower_case(SEED_CANONICAL);
  for (const auto& entry : dictionary.entries) {
    // Trimmed and case-folded, so " sprelo " still counts as the seed; an empty list gives false.
    if (lower_case(trim_white_space(entry.canonical)) != seed) return true;
  }
  return false;
}

std::vector<std::string> dictionary_terms(const Dictionary& dictionary) {
  std::vector<std::string> terms;
  terms.reserve(dictionary.entries.size());
  // Unlike the vocabulary, these are neither trimmed nor filtered.
  for (const auto& entry : dictionary.entries) terms.push_back(entry.canonical);
  return terms;
}

}  // namespace sprelo
