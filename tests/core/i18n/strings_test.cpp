/*
 * Exercises the interface-string layer: choosing the interface language, plural categories,
 * placeholder filling, lookups with English fallbacks, list joining and the pseudo-locale. The
 * embedded tables are also checked against the text catalog, for placeholders and for French
 * spacing. The current language is global and set through set_ui_language or install_ui_table, and
 * every later lookup reads it. Tests that switch it use the InterfaceStrings fixture so English
 * comes back afterward. The last test checks that lookups racing a switch see one whole table.
 */
#include "core/i18n/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/i18n/catalog.h"

namespace sprelo {
namespace {

// Every test that switches the interface language leaves English behind.
class InterfaceStrings : public ::testing::Test {
 protected:
  // Runs after every fixture test, even a failed one, so a switched language never leaks into
  // other tests.
  void TearDown() override { set_ui_language("en", {}); }
};

// A non-empty setting is used only if it is a known code matched exactly ("AR" and "de" give
// English); it never falls back to the Windows list. With no setting, only the first preferred
// tag's leading subtag counts, case-insensitively and split on "-" or "_". "qps" is reachable only
// by setting it.
TEST(PickUiLanguage, SetValueWinsOtherwiseOnlyTheFirstWindowsLanguageCounts) {
  const struct {
    std::string setting;
    std::vector<std::string> preferred;
    std::string_view picked;
  } cases[] = {
      {"fr", {"ar-SA"}, "fr"},
      {"qps", {}, "qps"},
      {"de", {"es-ES"}, "en"},
      {"AR", {"ar-SA"}, "en"},
      {"", {"fr-CA", "ar-SA"}, "fr"},
      {"", {"de-DE", "fr-FR"}, "en"},
      {"", {"ES_es"}, "es"},
      {"", {"ar"}, "ar"},
      {"", {"fil-PH"}, "en"},
      {"", {"qps-ploc"}, "en"},
      {"", {}, "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pick_ui_language(c.setting, c.preferred), c.picked)
        << "setting '" << c.setting << "' first " << (c.preferred.empty() ? "(none)" : c.preferred.front());
  }
}

// Arabic picks by the count modulo 100 for the upper ranges: 3–10 Few, 11–99 Many, 100–102 Other,
// then 103 Few and 111 Many again. French counts 0 as One, Spanish and English do not, and "qps"
// follows English.
TEST(PluralCategory, FollowsEachLanguagesRules) {
  using enum PluralCategory;
  const struct {
    std::string_view code;
    std::uint64_t count;
    PluralCategory category;
  } cases[] = {
      {"ar", 0, Zero},    {"ar", 1, One},     {"ar", 2, Two},    {"ar", 3, Few},     {"ar", 7, Few},
      {"ar", 10, Few},    {"ar", 11, Many},   {"ar", 42, Many},  {"ar", 99, Many},   {"ar", 100, Other},
      {"ar", 101, Other}, {"ar", 102, Other}, {"ar", 103, Few},  {"ar", 111, Many},  {"fr", 0, One},
      {"fr", 1, One},     {"fr", 2, Other},   {"es", 0, Other},  {"es", 1, One},     {"es", 2, Other},
      {"en", 0, Other},   {"qps", 1, One},    {"qps", 5, Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plural_category(c.code, c.count), c.category) << c.code << " " << c.count;
  }
}

// A name needs ASCII letters, digits or underscores; empty, spaced or accented names and unclosed
// braces stay literal. Doubled braces are no escape ("{{name}}" keeps the outer pair). A later "{"
// restarts the scan, unknown names stay, and with a duplicate name the first value wins.
TEST(FillPlaceholders, ReplacesKnownNamesInOnePass) {
  const struct {
    std::string text;
    Placeholders values;
    std::string filled;
  } cases[] = {
      {"Hold {hotkey} for {lang}.", {{"lang", "French"}}, "Hold {hotkey} for French."},
      {"{}", {{"", "x"}}, "{}"},
      {"{a b}", {{"a b", "x"}}, "{a b}"},
      {"{x", {{"x", "y"}}, "{x"},
      {"{é}", {{"é", "e"}}, "{é}"},
      {"{{name}}", {{"name", "Ann"}}, "{Ann}"},
      {"{a{b}", {{"b", "B"}}, "{aB"},
      {"{a}{b}", {{"a", "{b}"}, {"b", "x"}}, "{b}x"},  // a value is never scanned again
      {"{n_1} {n_1}", {{"n_1", "one"}, {"n_1", "two"}}, "one one"},
      {"no placeholders", {}, "no placeholders"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_placeholders(c.text, c.values), c.filled) << c.text;
}

// With English current, every call returns the text the caller passed, filled in. The count picks
// the singular only for 1, so 0 takes the plural.
TEST_F(InterfaceStrings, EnglishAnswersWithTheCallersTexts) {
  EXPECT_EQ(set_ui_language("en", {}), "en");
  EXPECT_EQ(current_ui_language(), "en");
  EXPECT_FALSE(ui_is_rtl());
  EXPECT_EQ(translate("notice.no_speech", "No speech in that recording"), "No speech in that recording");
  EXPECT_EQ(translate_with("status.ready.hold_one", "Hold {hotkey} for {lang}.", {{"hotkey", "F8"}, {"lang", "Urdu"}}),
            "Hold F8 for Urdu.");
  EXPECT_EQ(translate_count("files", 0, "{n} file", "{n} files", {{"n", "0"}}), "0 files");
  EXPECT_EQ(translate_count("files", 1, "{n} file", "{n} files", {{"n", "1"}}), "1 file");
}

// An empty setting falls back to the Windows list, and set_ui_language returns the code it chose.
// Unknown keys give the caller's fallback. The Spanish text places the placeholder in its own word
// order.
TEST_F(InterfaceStrings, InstalledLanguagesAnswerFromTheirTables) {
  const std::vector<std::string> windows_arabic = {"ar-EG"};
  EXPECT_EQ(set_ui_language("", windows_arabic), "ar");
  EXPECT_TRUE(ui_is_rtl());
  EXPECT_EQ(translate("language.ur", "Urdu"), "الأردية");
  EXPECT_EQ(translate("no.such.key", "Fallback"), "Fallback");

  EXPECT_EQ(set_ui_language("es", windows_arabic), "es");
  EXPECT_FALSE(ui_is_rtl());
  EXPECT_EQ(translate_with("notice.needs_model", "{lang} needs a model, open Sprelo", {{"lang", "urdu"}}),
            "Para urdu hace falta un modelo, abre Sprelo");

  EXPECT_EQ(set_ui_language("qps", {}), "qps");
  EXPECT_EQ(translate("notice.no_speech", "No speech in that recording"),
            pseudo_localize("No speech in that recording"));
}

// install_ui_table makes the given table current. Its forms are chosen by that language's plural
// category, so French 0 finds ".one" and Spanish 0 finds ".other".
TEST_F(InterfaceStrings, CountedTextsFallBackFromCategoryToOtherToEnglish) {
  install_ui_table("fr", {{"k.one", "un"}, {"k.other", "plusieurs"}});
  EXPECT_EQ(translate_count("k", 0, "one", "many", {}), "un");
  EXPECT_EQ(translate_count("k", 2, "one", "many", {}), "plusieurs");

  install_ui_table("es", {{"k.one", "uno"}, {"k.other", "varios"}});
  EXPECT_EQ(translate_count("k", 0, "one", "many", {}), "varios");

  install_ui_table("ar", {{"k.few", "few {n}"}, {"k.other", "other {n}"}, {"only.one", "single"}});
  EXPECT_EQ(translate_count("k", 7, "one", "many", {{"n", "7"}}), "few 7");
  // Arabic 2 falls in the Two category; with no ".two" form it uses ".other".
  EXPECT_EQ(translate_count("k", 2, "one", "many", {{"n", "2"}}), "other 2");  // no ".two" form
  // A key with no forms uses the English texts, chosen by the English rule: 1 singular, 0 plural.
  EXPECT_EQ(translate_count("missing", 1, "one {n}", "many {n}", {{"n", "1"}}), "one 1");
  EXPECT_EQ(translate_count("missing", 0, "one {n}", "many {n}", {{"n", "0"}}), "many 0");
  // Without an ".other" form the English text is chosen by the count alone.
  install_ui_table("fr", {{"k.many", "beaucoup"}});
  // French 0 is One, yet the English plural is returned, so the count is judged here by the
  // English rule.
  EXPECT_EQ(translate_count("k", 0, "one", "many", {}), "many");
}

// Empty gives "", one item stays as is, and only the last pair is joined with "and". Items are not
// scanned for placeholders, so "{last}" survives.
TEST_F(InterfaceStrings, JoinListNamesEveryItemOnce) {
  set_ui_language("en", {});
  const struct {
    std::vector<std::string> items;
    std::string joined;
  } english[] = {
      {{}, ""},
      {{"Urdu"}, "Urdu"},
      {{"Urdu", "Hindi"}, "Urdu and Hindi"},
      {{"Urdu", "Hindi", "Arabic"}, "Urdu, Hindi and Arabic"},
      {{"{last}", "x"}, "{last} and x"},
  };
  for (const auto& c : english) EXPECT_EQ(join_list(c.items), c.joined) << c.joined;

  set_ui_language("ar", {});
  const std::vector<std::string> arabic = {"الأردية", "الهندية", "العربية"};
  // In Arabic the separators differ from English and the conjunction attaches to the last item.
  EXPECT_EQ(join_list(arabic), "الأردية، الهندية والعربية");
}

TEST(UiTables, ParseOnlyFlatObjectsOfTexts) {
  const auto parsed = parse_ui_table(R"({"a.b": "x", "c": "y\u00e9"})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->size(), 2u);
  EXPECT_EQ(parsed->at("c"), "y\u00e9");
  for (const char* bad : {R"({"a": 1})", R"({"a": {"b": "c"}})", R"(["a"])", R"({"a": "b")", "", R"({"a": null})"}) {
    EXPECT_FALSE(parse_ui_table(bad).has_value()) << bad;
  }
}

// A multiset keeps repeats, so a text naming a placeholder twice must match that count.
std::multiset<std::string> names_in(std::string_view text) {
  std::multiset<std::string> names;
  for (const PlaceholderSpan& span : placeholder_spans(text)) names.emplace(span.name);
  return names;
}

// Every table holds exactly the keys of the catalog (a counted key once per
// plural form of the language) and, in each text, the same placeholders as
// the English text it translates.
TEST(UiTables, EveryTableMatchesTheCatalog) {
  for (std::string_view code : {"ar", "es", "fr", "qps"}) {
    SCOPED_TRACE(code);
    const auto table = load_ui_table(code);
    ASSERT_TRUE(table.has_value()) << "the embedded table does not parse";

    std::set<std::string> expected_keys;
    for (const UiTextEntry& entry : ui_text_catalog()) {
      std::vector<std::pair<std::string, std::string_view>> forms;
      // A counted entry needs one key per plural form of this language, not of English. Only the
      // One form is compared against the English singular.
      if (entry.counted()) {
        for (PluralCategory form : table_plural_forms(code)) {
          const std::string key = std::string(entry.key) + "." + std::string(plural_category_name(form));
          forms.emplace_back(key, form == PluralCategory::One ? entry.english : entry.english_plural);
        }
      } else {
        forms.emplace_back(std::string(entry.key), entry.english);
      }
      for (const auto& [key, english] : forms) {
        expected_keys.insert(key);
        const auto text = table->find(key);
        // A missing key is not checked here; the set difference below reports it.
        if (text == table->end()) continue;
        EXPECT_FALSE(text->second.empty()) << key;
        EXPECT_EQ(names_in(text->second), names_in(english)) << key << ": " << text->second;
      }
    }
    std::set<std::string> keys;
    for (const auto& [key, text] : *table) keys.insert(key);
    std::vector<std::string> missing, extra;
    // set_difference needs sorted ranges, which std::set supplies.
    std::ranges::set_difference(expected_keys, keys, std::back_inserter(missing));
    std::ranges::set_difference(keys, expected_keys, std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "not in the catalog: " << ::testing::PrintToString(extra);
  }
}

TEST(UiTables, CatalogKeysAreUnique) {
  std::set<std::string_view> keys;
  // insert returns false for a key already seen, which flags the duplicate.
  for (const UiTextEntry& entry : ui_text_catalog()) EXPECT_TRUE(keys.insert(entry.key).second) << entry.key;
}

// French typography as the French tables write it: a no-break space before
// ":" and a narrow no-break space before ";", "!" and "?", never a plain
// space or none. A mark inside a word ("12:30", "https://") is no punctuation.
std::vector<std::string> french_spacing_faults(const UiTexts& table) {
  std::vector<std::string> faults;
  for (const auto& [key, text] : table) {
    const std::string_view view = text;
    for (std::size_t at = view.find_first_of(":;!?"); at != std::string_view::npos;
         at = view.find_first_of(":;!?", at + 1)) {
      const bool ends_word = at + 1 == view.size() || view[at + 1] == ' ' || view[at + 1] == '\n';
      const std::string_view space = view[at] == ':' ? "\u00a0" : "\u202f";
      if (ends_word && !view.substr(0, at).ends_with(space)) faults.push_back(key + ": " + text);
    }
  }
  return faults;
}

// Both the program's embedded French table and the pages' French file under SPRELO_UI_DIR must
// follow the same spacing rule.
TEST(UiTables, FrenchPutsNoBreakSpacesBeforeTallMarks) {
  const auto native = load_ui_table("fr");
  ASSERT_TRUE(native.has_value());
  EXPECT_EQ(french_spacing_faults(*native), std::vector<std::string>{}) << "the program's French table";

  // Binary mode hands the bytes to the parser unchanged.
  std::ifstream in(std::filesystem::path(SPRELO_UI_DIR) / "i18n" / "fr.json", std::ios::binary);
  const auto pages = parse_ui_table(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(pages.has_value()) << "the pages' French table does not parse";
  EXPECT_EQ(french_spacing_faults(*pages), std::vector<std::string>{}) << "the pages' French table";
}

// Letters are accented inside "[!! … !!]" with middle-dot padding that grows with length: 1 dot
// for "PC", 9 for the 25-character sentence. Closed placeholders stay intact, but the unclosed
// "{x" gets its letter accented.
TEST(UiTables, PseudoLocaleAccentsLettersAndKeepsPlaceholders) {
  EXPECT_EQ(pseudo_localize("Hold {hotkey} for {lang}."),
            "[!! Ĥöļð {hotkey} ƒöŕ {lang}. \u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7 !!]");
  EXPECT_EQ(pseudo_localize("PC"), "[!! Þ\u00C7 \u00B7 !!]");
  EXPECT_EQ(pseudo_localize("{init} and {x"), "[!! {init} åñð {ẋ \u00B7\u00B7\u00B7\u00B7\u00B7 !!]");
}

// Readers racing a language switch see the old or the new table, never a mix.
TEST_F(InterfaceStrings, LookupsDuringSwitchesSeeAWholeTable) {
  const std::string english = "No speech in that recording";
  set_ui_language("es", {});
  const std::string spanish = translate("notice.no_speech", english);
  set_ui_language("fr", {});
  const std::string french = translate("notice.no_speech", english);

  // done stops the readers, and strange counts any text that is neither full translation.
  std::atomic<bool> done = false;
  std::atomic<int> strange = 0;
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        const std::string text = translate("notice.no_speech", english);
        if (text != spanish && text != french) ++strange;
        std::this_thread::yield();
      }
    });
  }
  // Forty switches alternate Spanish and French while both readers keep looking the key up.
  for (int round = 0; round < 40; ++round) set_ui_language(round % 2 == 0 ? "es" : "fr", {});
  done = true;
  for (std::thread& reader : readers) reader.join();
  // Any mixed or partial text seen during a switch would have raised this count.
  EXPECT_EQ(strange, 0);
}

}  // namespace
}  // namespace sprelo
