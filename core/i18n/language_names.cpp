/*
 * Names a dictation language in the interface language through the translation lookup, falling
 * back to its English name, or to the code as given when no language has that code.
 */
#include "core/i18n/language_names.h"

#include "core/i18n/strings.h"

namespace sprelo {

std::string language_display_name(Language language) {
  return translate(std::string("language.") + std::string(language_code(language)), language_english_name(language));
}

std::string language_name_for_code(std::string_view code) {
  const auto language = language_from_code(code);
  return language ? language_display_name(*language) : std::string(code);
}

}  // namespace sprelo
