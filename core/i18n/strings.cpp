/*
 * Keeps the current interface language and its table in one process-wide slot guarded by a
 * reader-writer lock, and answers every text lookup from it. set_ui_language picks a code, gets
 * its table from load_ui_table and hands it to install_ui_table, which replaces code and map
 * together. Each reader takes the shared lock only for its probes. While no table is installed or
 * the installed one is empty, every lookup returns the caller's English.
 */
#include "core/i18n/strings.h"

#include <array>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "core/text/ascii.h"

namespace sprelo {
namespace {

constexpr std::array<std::string_view, 5> UI_LANGUAGES = {"qps", "en", "es", "fr", "ar"};
// "qps" is left out here, so only an explicit setting can select the pseudo-locale, never the
// system preference.
constexpr std::array<std::string_view, 4> SYSTEM_PICKABLE = {"en", "es", "fr", "ar"};

// The one process-wide table. A language switch builds the new map first and
// only swaps it in under the write lock, so readers never wait on a parse.
struct UiStringTable {
  std::shared_mutex lock;
  std::optional<std::string> code;  // none until the first install
  UiTexts texts;
};

UiStringTable& ui_table() {
  static UiStringTable table;
  return table;
}

std::optional<std::string> find_text(const UiTexts& texts, std::string_view key) {
  const auto found = texts.find(key);
  if (found == texts.end()) return std::nullopt;
  // Returns a copy made while the caller still holds the shared lock, so a concurrent
  // install_ui_table can free the map without leaving the result dangling.
  return found->second;
}

}  // namespace

std::string_view pick_ui_language(std::string_view ui_language, std::span<const std::string> preferred) {
  if (!ui_language.empty()) {
    for (std::string_view code : UI_LANGUAGES) {
      // Returns the array's own view rather than `ui_language`, so the result never points into
      // the caller's buffer.
      if (code == ui_language) return code;
    }
    return "en";
  }
  if (preferred.empty()) return "en";
  const std::string first = ascii_lower_case(preferred.front());
  // The primary subtag is the text before the first "-" or "_": "EN-us" lowers to "en-us" and
  // gives "en". With neither separator, the whole string is used.
  const std::string_view primary = std::string_view(first).substr(0, first.find_first_of("-_"));
  for (std::string_view code : SYSTEM_PICKABLE) {
    if (code == primary) return code;
  }
  return "en";
}

std::string set_ui_language(std::string_view ui_language, std::span<const std::string> preferred) {
  std::string code(pick_ui_language(ui_language, preferred));
  std::optional<UiTexts> texts = load_ui_table(code);
  // English has no table, so choosing it also lands here. The empty map this installs makes every
  // lookup return its English text.
  if (!texts || texts->empty()) {
    code = "en";
    texts.emplace();
  }
  install_ui_table(code, std::move(*texts));
  return code;
}

void install_ui_table(std::string_view code, UiTexts texts) {
  UiStringTable& table = ui_table();
  std::optional<std::string> new_code(code);
  {
    std::unique_lock lock(table.lock);
    // Swapping rather than assigning keeps the exclusive section to two constant-time exchanges.
    // The old code and map move into the locals.
    table.code.swap(new_code);
    table.texts.swap(texts);
  }
  // The previous map is freed here, after readers are let in again.
}

std::string translate(std::string_view key, std::string_view english) {
  UiStringTable& table = ui_table();
  std::shared_lock lock(table.lock);
  if (table.code && !table.texts.empty()) {
    if (auto text = find_text(table.texts, key)) return std::move(*text);
  }
  return std::string(english);
}

std::string translate_with(std::string_view key, std::string_view english, const Placeholders& values) {
  return fill_placeholders(translate(key, english), values);
}

std::string translate_count(std::string_view key, std::uint64_t count, std::string_view english_one,
                            std::string_view english_other, const Placeholders& values) {
  const std::string_view english = count == 1 ? english_one : english_other;
  std::optional<std::string> text;
  {
    UiStringTable& table = ui_table();
    std::shared_lock lock(table.lock);
    if (table.code && !table.texts.empty()) {
      const std::string stem = std::string(key) + ".";
      // In Arabic a count of 5 probes "key.few", then "key.other" when that form is missing.
      const PluralCategory category = plural_category(*table.code, count);
      text = find_text(table.texts, stem + std::string(plural_category_name(category)));
      if (!text) text = find_text(table.texts, stem + "other");
    }
  }
  // Placeholders are filled only after the lock is released.
  return fill_placeholders(text ? *text : english, values);
}

std::string join_list(std::span<const std::string> items) {
  if (items.empty()) return "";
  if (items.size() == 1) return items.front();
  const std::string separator = translate("list.separator", ", ");
  std::string init = items.front();
  // The middle items, none when there are only two, join the first item with the separator, and
  // the last item goes into "list.and". Three items give init "Urdu, Hindi" and last "Arabic".
  for (const std::string& item : items.subspan(1, items.size() - 2)) init += separator + item;
  return translate_with("list.and", "{init} and {last}", {{"init", init}, {"last", items.back()}});
}

bool ui_is_rtl() { return current_ui_language() == "ar"; }

std::string current_ui_language() {
  UiStringTable& table = ui_table();
  std::shared_lock lock(table.lock);
  return table.code.value_or("en");
}

}  // namespace sprelo
