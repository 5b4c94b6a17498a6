#pragma once
// The registry of interface-text keys with their English texts. Call sites
// pass their own English text to the lookup; this list repeats those texts so
// that every translation table can be checked against one source (same keys,
// same placeholders) and the pseudo-locale can be generated from English.

#include <span>
#include <string_view>

namespace sprelo {

struct UiTextEntry {
  std::string_view key;
  // The English text; for a count-dependent text, its singular form.
  std::string_view english;
  // The English plural form of a count-dependent text; empty for other texts.
  std::string_view english_plural = {};

  bool counted() const { return !english_plural.empty(); }
};

// Every key, grouped by family, each once.
std::span<const UiTextEntry> ui_text_catalog();

}  // namespace sprelo
