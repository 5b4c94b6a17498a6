#pragma once
// The translation tables compiled into the program: one flat JSON object per
// language, mapping each dotted key to its text. Read through load_ui_table.

#include <string_view>

namespace sprelo {

extern const std::string_view ARABIC_UI_TABLE;
extern const std::string_view SPANISH_UI_TABLE;
extern const std::string_view FRENCH_UI_TABLE;

}  // namespace sprelo
