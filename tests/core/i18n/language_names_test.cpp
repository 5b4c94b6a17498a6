/*
 * Checks that language names follow the interface language and that unknown codes come back
 * unchanged.
 */
#include "core/i18n/language_names.h"

#include <gtest/gtest.h>

#include "core/i18n/strings.h"

namespace sprelo {
namespace {

TEST(LanguageNames, DisplayNamesFollowTheInterfaceLanguage) {
  set_ui_language("en", {});
  EXPECT_EQ(language_display_name(Language::Urdu), "Urdu");
  EXPECT_EQ(language_name_for_code("bn"), "Bengali");
  // A code missing from the table is returned as given.
  EXPECT_EQ(language_name_for_code("xx"), "xx");
  // Lookup is case-sensitive: "EN" matches nothing and stays "EN".
  EXPECT_EQ(language_name_for_code("EN"), "EN");

  set_ui_language("ar", {});
  EXPECT_EQ(language_name_for_code("ur"), "\u0627\u0644\u0623\u0631\u062F\u064A\u0629");
  EXPECT_EQ(language_name_for_code("xx"), "xx");
  set_ui_language("fr", {});
  EXPECT_EQ(language_display_name(Language::English), "anglais");
  // Restores English, since the interface language persists across tests.
  set_ui_language("en", {});
}

}  // namespace
}  // namespace sprelo
