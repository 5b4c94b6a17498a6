#pragma once
// The native interface strings. Every text the program shows is looked up by
// a dotted key together with its English text; the answer is the current
// interface language's text when its table holds the key, and the English text
// otherwise. Lookups never fail, take a shared lock only for one probe and a
// copy, and may run on any thread while the language is switched.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/i18n/placeholders.h"
#include "core/i18n/plurals.h"
#include "core/i18n/tables.h"

namespace sprelo {

// The interface language for the settings value `ui_language` and the user's
// preferred display languages (such as "en-US", in preference order): "qps",
// "en", "es", "fr" or "ar". A set value must be one of those codes exactly
// (anything else gives "en"); an empty one follows the first preferred
// language's primary subtag, and "en" when it is none of en, es, fr, ar.
std::string_view pick_ui_language(std::string_view ui_language, std::span<const std::string> preferred);

// Picks the language, loads its table and installs it as the current one.
// Returns the installed code: "en" for English and for a table that is empty
// or does not parse.
std::string set_ui_language(std::string_view ui_language, std::span<const std::string> preferred);

// Installs a loaded table under `code`, replacing the current table whole;
// readers see either the old or the new one. The last step of set_ui_language,
// also the way tests install small tables of their own.
void install_ui_table(std::string_view code, UiTexts texts);

// The current language's text for `key`, or a copy of `english`.
std::string translate(std::string_view key, std::string_view english);

// translate, then fill_placeholders with `values`.
std::string translate_with(std::string_view key, std::string_view english, const Placeholders& values);

// A count-dependent text: the form of the count's plural category ("key.few"),
// else "key.other", else English (`english_one` when count is 1, otherwise
// `english_other`); then fill_placeholders. The count itself is only put into
// the text when the caller passes it among the values.
std::string translate_count(std::string_view key, std::uint64_t count, std::string_view english_one,
                            std::string_view english_other, const Placeholders& values);

// One phrase naming every item: "Urdu", "Urdu and Hindi", "Urdu, Hindi and
// Arabic", with the separator and conjunction of the interface language.
std::string join_list(std::span<const std::string> items);

// True exactly when the interface language is Arabic (written right to left).
bool ui_is_rtl();

// The installed code, or "en" before any language has been set.
std::string current_ui_language();

}  // namespace sprelo
