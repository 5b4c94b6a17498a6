#include "app/tray/tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/settings_file.h"
#include "core/store/settings_json.h"
#include "tests/support/files.h"
#include "tests/support/web_shell_double.h"
#include "winshell/standin/memory_credential_store.h"
#include "winshell/standin/scripted_system.h"
#include "winshell/tray_icon.h"

namespace sprelo {
namespace {

using testing::DialogsDouble;
using testing::WebShellDouble;

class TrayActions : public ::testing::Test {
 protected:
  // Saves as the shell does, minus the live parts: the whole record to
  // "settings.json", or the store's error when saving is made to fail.
  std::expected<SaveOutcome, std::string> apply(const Settings& settings) {
    ++saves;
    if (fail_saves) return std::unexpected("settings: write refused");
    if (auto written = write_settings(settings, dir.path()); !written) {
      return std::unexpected(fmt_engine_error(written.error()));
    }
    return SaveOutcome{};
  }

  void store(const Settings& settings) { ASSERT_TRUE(write_settings(settings, dir.path()).has_value()); }
  Settings stored() { return load_settings(dir.path())->settings; }

  std::string event_payload(const Settings& settings) { return *settings_to_json(settings, JsonLayout::Compact); }

  testing::TempDir dir;
  WebShellDouble shell;
  DialogsDouble dialogs;
  MemoryCredentialStore credentials;
  ScriptedSystem system;
  int saves = 0;
  bool fail_saves = false;
  Tray tray{{.shell = shell,
             .dialogs = dialogs,
             .credentials = credentials,
             .apply_settings = [this](const Settings& s) { return apply(s); },
             .data_dir = dir.path(),
             .asset_exists = [](std::string_view name) { return name == "index.html" || name == "manual.html"; },
             .system = system,
             .layer = system_drawing_layer()}};
};

Settings with(Language primary, std::optional<Language> secondary, bool toggle, bool history) {
  Settings settings;
  settings.primary_language = primary;
  settings.secondary_language = secondary;
  settings.hotkey.toggle = toggle;
  settings.history_enabled = history;
  return settings;
}

TEST_F(TrayActions, EachSettingEntryChangesSettingsJsonAndTellsThePages) {
  const Settings urdu_english = with(Language::Urdu, Language::English, false, true);
  const Settings english_urdu = with(Language::English, Language::Urdu, false, true);
  const Settings english_only = with(Language::English, std::nullopt, false, true);
  const Settings toggle_mode = with(Language::English, std::nullopt, true, true);
  const Settings no_history = with(Language::English, std::nullopt, false, false);
  const struct {
    std::string name;
    std::string id;
    Settings before;
    bool answer_yes;
    Settings after;
    std::size_t questions;
    std::string first_menu_line;  // after the refresh
  } cases[] = {
      {"swap", "lang:swap", urdu_english, false, english_urdu, 0, "Hotkey: English"},
      {"swap without a second language", "lang:swap", english_only, false, english_only, 0, ""},
      {"hold while holding", "mode:hold", english_only, false, english_only, 0, "[x] Hold to talk"},
      {"toggle", "mode:toggle", english_only, false, toggle_mode, 0, "[ ] Hold to talk"},
      {"back to hold", "mode:hold", toggle_mode, false, english_only, 0, "[x] Hold to talk"},
      {"history off, answered No", "history:enabled", english_only, false, english_only, 1, "[x] Hold to talk"},
      {"history off, answered Yes", "history:enabled", english_only, true, no_history, 1, "[x] Hold to talk"},
      {"history on asks nothing", "history:enabled", no_history, false, english_only, 0, "[x] Hold to talk"},
      {"an information line", "lang:primary", urdu_english, false, urdu_english, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.before);
    shell.events.clear();
    shell.menu.clear();
    dialogs.questions.clear();
    dialogs.answer_yes = c.answer_yes;

    tray.on_tray_menu_event(c.id);

    EXPECT_EQ(stored(), c.after);
    EXPECT_EQ(dialogs.questions.size(), c.questions);
    if (c.questions == 1) {
      EXPECT_EQ(dialogs.questions[0],
                "Sprelo history | Stop keeping recent dictations, and delete the ones already saved?");
    }
    std::vector<WebShellDouble::Event> expected_events;
    if (c.after != c.before) expected_events.push_back({"settings-changed", event_payload(c.after)});
    EXPECT_EQ(shell.events, expected_events);
    const auto lines = shell.menu_lines();
    EXPECT_EQ(lines.empty() ? "" : lines.front(), c.first_menu_line);
  }
}

TEST_F(TrayActions, AFailedSaveChangesNothingAndShowsTheStoredState) {
  store(with(Language::Urdu, Language::English, false, true));
  fail_saves = true;
  ::testing::internal::CaptureStderr();
  tray.on_tray_menu_event("lang:swap");
  tray.on_tray_menu_event("mode:toggle");
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(saves, 2);
  EXPECT_EQ(stored(), with(Language::Urdu, Language::English, false, true));
  EXPECT_TRUE(shell.events.empty());
  EXPECT_EQ(shell.menu_lines().front(), "Hotkey: Urdu");
  EXPECT_EQ(errors,
            "tray: languages not swapped, the save failed: settings: write refused\n"
            "tray: hotkey mode not saved: settings: write refused\n");
}

TEST_F(TrayActions, UnreadableSettingsLeaveMenuAndTooltipAsTheyWere) {
  testing::write_file_bytes(settings_path(dir.path()), "{not json");
  shell.tooltip = "as before";
  tray.on_tray_menu_event("mode:toggle");
  tray.refresh_tray();
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(shell.menus_set, 0);
  EXPECT_EQ(shell.tooltip, "as before");
}

TEST_F(TrayActions, QuitOpenManualAndTheIconClick) {
  store(with(Language::English, std::nullopt, false, true));
  tray.on_tray_icon_event({.button = TrayIconEvent::Button::Right, .action = TrayIconEvent::Action::Release});
  tray.on_tray_icon_event({.button = TrayIconEvent::Button::Left, .action = TrayIconEvent::Action::Press});
  EXPECT_TRUE(shell.windows.empty()) << "only a released left button opens the settings";
  tray.on_tray_icon_event({.button = TrayIconEvent::Button::Left, .action = TrayIconEvent::Action::Release});
  EXPECT_TRUE(shell.has_window("main"));

  tray.on_tray_menu_event("manual");
  ASSERT_TRUE(shell.has_window("manual"));
  EXPECT_EQ(shell.windows["manual"].spec.page, "manual.html");
  EXPECT_TRUE(shell.exit_codes.empty());

  tray.on_tray_menu_event("quit");
  EXPECT_EQ(shell.exit_codes, std::vector<int>{0});
}

TEST_F(TrayActions, TheTooltipLeavesItsStartingTextWhenTheHotkeyIsLive) {
  Settings settings = with(Language::French, std::nullopt, false, true);
  settings.byo.cleanup = true;
  store(settings);
  ASSERT_TRUE(credential_write(credentials, CLEANUP_ENDPOINT_TARGET,
                               {.base_url = "https://api.example.com", .model = "m", .key = std::nullopt}));
  ASSERT_TRUE(tray.set_up(stored()).has_value());
  EXPECT_EQ(shell.tooltip, "Sprelo. Starting, the hotkey is not ready yet");
  EXPECT_FALSE(hotkey_live());

  tray.on_hotkey_live();
  EXPECT_TRUE(hotkey_live());
  EXPECT_EQ(shell.events, (std::vector<WebShellDouble::Event>{{"hotkey-live", "null"}}));
  EXPECT_EQ(shell.tooltip, "Sprelo. Starting, the hotkey is not ready yet") << "the refresh waits for the main thread";
  shell.run_queued();
  EXPECT_EQ(shell.tooltip, "Sprelo. Dictates in French. Sending to your own endpoint, off this device");
  EXPECT_EQ(shell.menu_lines().front(), "Sending to your own endpoint, off this device");
}

TEST_F(TrayActions, AnEndedRuntimeIsToldInTheTooltip) {
  store(with(Language::English, std::nullopt, false, true));
  ASSERT_TRUE(tray.set_up(stored()).has_value());
  tray.on_runtime_ended("settings failed: settings: parse settings.json: expected value");
  EXPECT_EQ(shell.tooltip, "Sprelo. Starting, the hotkey is not ready yet") << "the refresh waits for the main thread";
  shell.run_queued();
  EXPECT_EQ(shell.tooltip,
            "Sprelo. Dictation is not running: settings failed: settings: parse settings.json: expected value");
}

TEST_F(TrayActions, SetUpRoutesTheIconsEventsAndFailsWhenTheMenuIsRefused) {
  store(with(Language::English, std::nullopt, false, true));
  ASSERT_TRUE(tray.set_up(stored()).has_value());
  ASSERT_TRUE(shell.menu_handler && shell.icon_handler);
  shell.menu_handler("quit");
  EXPECT_EQ(shell.exit_codes, std::vector<int>{0});
  EXPECT_EQ(shell.icon_side, tray_icon_size());

  shell.menu_refusal = "menu item refused";
  const auto refused = tray.set_up(stored());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "menu item refused");
}

TEST_F(TrayActions, TheIconIsRedrawnForTheTaskbarsThemeOnTheMainThread) {
  const auto has_colour = [this](Argb argb) {
    for (std::size_t i = 0; i + 3 < shell.icon.size(); i += 4) {
      if (shell.icon[i + 3] == 0xFF && shell.icon[i] == ((argb >> 16) & 0xFF) &&
          shell.icon[i + 1] == ((argb >> 8) & 0xFF) && shell.icon[i + 2] == (argb & 0xFF)) {
        return true;
      }
    }
    return false;
  };
  tray.refresh_tray_icon();
  EXPECT_TRUE(has_colour(TRAY_GLYPH_ON_DARK_TASKBAR));

  system.set_theme_dword("SystemUsesLightTheme", 1);
  tray.on_system_theme_changed();
  EXPECT_TRUE(has_colour(TRAY_GLYPH_ON_DARK_TASKBAR)) << "nothing is drawn off the main thread";
  shell.run_queued();
  EXPECT_EQ(shell.icon_side, tray_icon_size());
  EXPECT_TRUE(has_colour(TRAY_GLYPH_ON_LIGHT_TASKBAR));
  EXPECT_FALSE(has_colour(TRAY_GLYPH_ON_DARK_TASKBAR));
}

}  // namespace
}  // namespace sprelo
