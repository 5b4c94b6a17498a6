/*
 * Checks that tray_menu_entries and tray_tooltip_text turn settings and tray state into the
 * expected menu and tooltip, in English and in Arabic. The helpers flatten entries into text lines
 * or ids, so each case compares a whole menu as one vector. The menu is built from the settings
 * and the off-device flag alone, while the tooltip takes the whole TrayState. The fixture switches
 * the UI language back to English after every test, so Arabic texts set by a case do not leak into
 * later tests.
 */
#include "app/tray/tray_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n/strings.h"

namespace sprelo {
namespace {

// Texts of the entries, a separator as "-", a check as "[x] " or "[ ] " before its text.
std::vector<std::string> lines_of(const std::vector<TrayMenuEntry>& entries) {
  std::vector<std::string> lines;
  for (const TrayMenuEntry& entry : entries) {
    if (entry.kind == TrayMenuEntry::Kind::Separator) {
      lines.emplace_back("-");
    } else if (entry.kind == TrayMenuEntry::Kind::Check) {
      lines.push_back((entry.checked ? "[x] " : "[ ] ") + entry.text);
    } else {
      // Information entries get " (info)" so a case can tell them from entries that act, e.g.
      // "Hotkey: Urdu (info)" against "Swap them".
      lines.push_back(entry.text + (entry.kind == TrayMenuEntry::Kind::Information ? " (info)" : ""));
    }
  }
  return lines;
}

std::vector<std::string> ids_of(const std::vector<TrayMenuEntry>& entries) {
  std::vector<std::string> ids;
  for (const TrayMenuEntry& entry : entries) ids.push_back(entry.id);
  return ids;
}

// The defaults give hold mode with history kept; a nullopt secondary gives the one-language menu
// with no language lines and no swap.
Settings languages(Language primary, std::optional<Language> secondary, bool toggle = false, bool history = true) {
  Settings settings;
  settings.primary_language = primary;
  settings.secondary_language = secondary;
  settings.hotkey.toggle = toggle;
  settings.history_enabled = history;
  return settings;
}

// The hotkey is live unless the case says otherwise, with nothing sent off the device and no ended
// runtime.
TrayState state(bool live, bool off_device = false, std::optional<std::string> ended = std::nullopt) {
  return {.hotkey_live = live, .sends_off_device = off_device, .runtime_ended = std::move(ended)};
}

class TrayMenu : public ::testing::Test {
 protected:
  // Cases switch to "ar" through set_ui_language, and texts in other tests are English, so the
  // language is restored even when an expectation fails.
  void TearDown() override { set_ui_language("en", {}); }
};

TEST_F(TrayMenu, EntriesAndTooltipFollowSettingsAndStateInEnglishAndArabic) {
  // One language, on the device: no routing line and no language lines, only the mode checks,
  // history, a separator and the three actions.
  const std::vector<std::string> plain_tail = {
      "[x] Hold to talk", "[ ] Press to start, press again to stop", "[x] Keep history on this device", "-",
      "User manual",      "Open Sprelo",                             "Quit Sprelo"};
  // The "not live yet" case shows the split: the menu still carries the off-device routing line,
  // but the tooltip reports starting rather than a routing sentence.
  const struct {
    std::string name;
    std::string ui;
    Settings settings;
    TrayState state;
    std::vector<std::string> lines;
    std::string tooltip;
  } cases[] = {
      {"one language", "en", languages(Language::English, std::nullopt), state(true), plain_tail,
       "Sprelo. Dictates in English"},
      {"two languages, toggle, no history, off the device",
       "en",
       languages(Language::Urdu, Language::English, true, false),
       state(true, true),
       {"Sending to your own endpoint, off this device (info)", "-", "Hotkey: Urdu (info)",
        "Shift + hotkey: English (info)", "Swap them", "-", "[ ] Hold to talk",
        "[x] Press to start, press again to stop", "[ ] Keep history on this device", "-", "User manual",
        "Open Sprelo", "Quit Sprelo"},
       "Sprelo. Hotkey: Urdu, Shift: English. Sending to your own endpoint, off this device"},
      {"not live yet: no routing sentence", "en", languages(Language::English, std::nullopt),
       state(false, true),
       {"Sending to your own endpoint, off this device (info)", "-", "[x] Hold to talk",
        "[ ] Press to start, press again to stop", "[x] Keep history on this device", "-", "User manual",
        "Open Sprelo", "Quit Sprelo"},
       "Sprelo. Starting, the hotkey is not ready yet"},
      {"runtime ended", "en", languages(Language::English, std::nullopt),
       state(false, false, "core init failed: audio: no input device"), plain_tail,
       "Sprelo. Dictation is not running: core init failed: audio: no input device"},
      {"Arabic, two languages", "ar", languages(Language::Arabic, Language::French), state(true),
       {"مفتاح الاختصار: العربية (info)", "Shift + مفتاح الاختصار: الفرنسية (info)", "تبديلهما", "-",
        "[x] اضغط مطولًا للتحدث", "[ ] اضغط للبدء، واضغط مرة أخرى للإيقاف", "[x] الاحتفاظ بالسجل على هذا الجهاز", "-",
        "دليل المستخدم", "فتح Sprelo", "إنهاء Sprelo"},
       "Sprelo. مفتاح الاختصار: العربية، Shift: الفرنسية"},
      {"Arabic, off the device, then ended", "ar", languages(Language::English, std::nullopt),
       state(true, true, "runtime window creation failed"),
       {"يُرسل إلى نقطة الاتصال الخاصة بك، خارج هذا الجهاز (info)", "-", "[x] اضغط مطولًا للتحدث",
        "[ ] اضغط للبدء، واضغط مرة أخرى للإيقاف", "[x] الاحتفاظ بالسجل على هذا الجهاز", "-", "دليل المستخدم",
        "فتح Sprelo", "إنهاء Sprelo"},
       "Sprelo. الإملاء لا يعمل: runtime window creation failed"},
  };
  for (const auto& c : cases) {
    // Names the failing case in gtest output, since all cases run in one loop.
    SCOPED_TRACE(c.name);
    set_ui_language(c.ui, {});
    // Only sends_off_device reaches the menu, which is why the "runtime ended" case still expects
    // plain_tail.
    const auto entries = tray_menu_entries(c.settings, c.state.sends_off_device);
    EXPECT_EQ(lines_of(entries), c.lines);
    EXPECT_EQ(tray_tooltip_text(c.settings, c.state), c.tooltip);
  }
}

TEST_F(TrayMenu, EveryEntryCarriesItsId) {
  // Separators carry an empty id, while information lines such as "routing" and "lang:primary"
  // carry ids like the entries that act.
  const auto entries = tray_menu_entries(languages(Language::Urdu, Language::English), true);
  EXPECT_EQ(ids_of(entries), (std::vector<std::string>{"routing", "", "lang:primary", "lang:secondary", "lang:swap", "",
                                                       "mode:hold", "mode:toggle", "history:enabled", "", "manual",
                                                       "open", "quit"}));
}

}  // namespace
}  // namespace sprelo
