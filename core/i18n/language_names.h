#pragma once
// The dictation languages as the interface names them: each language's name
// in the current interface language, with its English name as the default.

#include <string>
#include <string_view>

#include "core/text/languages.h"

namespace sprelo {

// The name shown to the user, in the interface language: the interface text
// "language.{code}", with the English name as the default.
std::string language_display_name(Language language);

// The display name of the language whose code is exactly `code`; any other
// text is given back unchanged.
std::string language_name_for_code(std::string_view code);

}  // namespace sprelo
