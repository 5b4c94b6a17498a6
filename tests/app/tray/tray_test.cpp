#include "app/tray/tray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <format>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/apply_settings.h"
#include "core/store/settings_file.h"
#include "core/store/settings_json.h"
#include "tests/support/files.h"
#include "tests/support/no_canvas_layer.h"
#include "winshell/standin/memory_credential_store.h"
#include "winshell/standin/recording_web_shell.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/standin/scripted_system.h"
#include "winshell/tray_icon.h"

namespace sprelo {
namespace {

// The history-off question must show exactly this title and text; the cases compare the whole
// Shown record, the warning icon included.
constexpr std::string_view HISTORY_TITLE = "Sprelo history";
constexpr std::string_view HISTORY_QUESTION = "Stop keeping recent dictations, and delete the ones already saved?";

// Texts of the menu entries, a separator as "-", a check as "[x] " or "[ ] " before its text.
std::vector<std::string> menu_lines(const RecordingWebShell& shell) {
  std::vector<std::string> lines;
  // Unlike the menu test's helper, information entries are not marked, so a first line reads
  // "Hotkey: English".
  for (const TrayMenuEntry& entry : shell.tray_menu()) {
    switch (entry.kind) {
      case TrayMenuEntry::Kind::Separator: lines.emplace_back("-"); break;
      case TrayMenuEntry::Kind::Check: lines.push_back((entry.checked ? "[x] " : "[ ] ") + entry.text); break;
      default: lines.push_back(entry.text); break;
    }
  }
  return lines;
}

// What was recorded after the first `skip` entries.
template <typename T>
std::vector<T> after(std::vector<T> recorded, std::size_t skip) {
  // Clamping with min keeps the erase within bounds when skip exceeds the record: with 3 recorded
  // and skip 5, all 3 are erased and an empty vector is returned.
  recorded.erase(recorded.begin(), recorded.begin() + static_cast<std::ptrdiff_t>(std::min(skip, recorded.size())));
  return recorded;
}

// One fixture instance serves every case of a table, so the shell, dialogs and stored file carry
// over between cases and are read relative to counts taken first.
class TrayActions : public ::testing::Test {
 protected:
  // Each test starts as a fresh process does: the hotkey is not live yet.
  TrayActions() { reset_hotkey_live(); }

  // Saves as the shell does, minus the live parts: the whole record to
  // "settings.json", or the store's error when saving is made to fail.
  std::expected<SaveOutcome, std::string> apply(const Settings& settings) {
    // Counted before the refusal check, so refused saves count too; the failed-save test expects 2
    // after two choices.
    ++saves;
    // Returning before write_settings leaves the record on disk as it was, which the failed-save
    // test checks.
    if (fail_saves) return std::unexpected("settings: write refused");
    if (auto written = write_settings(settings, dir.path()); !written) {
      return std::unexpected(fmt_engine_error(written.error()));
    }
    return SaveOutcome{};
  }

  void store(const Settings& settings) { ASSERT_TRUE(write_settings(settings, dir.path()).has_value()); }
  // Dereferences the load result without a check, so it is used only after store() or a successful
  // save.
  Settings stored() { return load_settings(dir.path())->settings; }

  // The "settings-changed" payload expected in the events is the compact JSON of the record after
  // the change.
  std::string event_payload(const Settings& settings) { return *settings_to_json(settings, JsonLayout::Compact); }

  // What a tray of this fixture works with, on `tray_shell` and drawing with `layer`.
  TrayServices services(WebShell& tray_shell, DrawingLayer& layer) {
    // The tray's questions go to the applier, so the tray and a settings page share the
    // one-change-at-a-time rule. asset_exists answers yes only for index.html and manual.html.
    return {.shell = tray_shell,
            .ask_holding_changes =
                [this](std::string_view caption, std::string_view text, Dialogs::Icon icon) {
                  return applier.ask_holding_changes(caption, text, icon);
                },
            .credentials = credentials,
            .apply_settings = [this](const Settings& s) { return apply(s); },
            .data_dir = dir.path(),
            .asset_exists = [](std::string_view name) { return name == "index.html" || name == "manual.html"; },
            .system = system,
            .layer = layer};
  }

  testing::TempDir dir;
  RecordingWebShell shell;
  ScriptedDialogs dialogs;
  MemoryCredentialStore credentials;
  ScriptedSystem system;
  AppSlots slots;
  // Only its questions are used: the tray's saves go through apply above.
  SettingsApplier applier{{dir.path(), dialogs, system, slots, nullptr, nullptr}};
  int saves = 0;
  bool fail_saves = false;
  // Declared last, because members are built in declaration order and services() refers to dir,
  // shell, credentials, system and applier.
  Tray tray{services(shell, system_drawing_layer())};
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
    // An empty expected line means no rebuild happened: the menu cleared before the choice stays
    // empty, as for a swap with no second language or a click on an information line.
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
    // Both counts are taken before the choice, because shell and dialogs keep their records across
    // cases and after() must read only this case's part.
    const std::size_t events_before = shell.events().size();
    const std::size_t shown_before = dialogs.shown().size();
    // Clearing the menu lets the case see whether the choice rebuilt it.
    shell.set_tray_menu({});
    // An answer is queued only when a question is expected, so no answer is left over for a later
    // case.
    if (c.questions == 1) dialogs.answer_next(c.answer_yes);

    tray.on_tray_menu_event(c.id);

    EXPECT_EQ(stored(), c.after);
    const auto questions = after(dialogs.shown(), shown_before);
    EXPECT_EQ(questions.size(), c.questions);
    if (c.questions == 1) {
      EXPECT_EQ(questions[0], (ScriptedDialogs::Shown{ScriptedDialogs::Kind::Question, std::string(HISTORY_TITLE),
                                                      std::string(HISTORY_QUESTION), Dialogs::Icon::Warning}));
    }
    std::vector<RecordingWebShell::Event> expected_events;
    // An event is expected only when the stored record changed; "hold while holding" and a No
    // answer send nothing.
    if (c.after != c.before) expected_events.push_back({"settings-changed", event_payload(c.after)});
    EXPECT_EQ(after(shell.events(), events_before), expected_events);
    const auto lines = menu_lines(shell);
    EXPECT_EQ(lines.empty() ? "" : lines.front(), c.first_menu_line);
  }
}

TEST_F(TrayActions, TheHistoryQuestionTakesPartInTheOneChangeAtATimeRule) {
  const Settings keeping = with(Language::English, std::nullopt, false, true);
  // The exact stderr line written when the tray's history choice meets a change that is already
  // asking.
  const std::string busy_line = std::format("tray: history setting not saved: {}\n", SETTINGS_BUSY);
  const struct {
    std::string name;
    // Outer starts the question on screen; during runs while it is shown, standing in for the
    // other party that tries to change settings.
    std::function<void()> outer;  // what starts the question that is on screen
    std::function<void()> during;
    std::optional<bool> answer;
    Settings after;
    std::size_t questions;
    std::string errors;
  } cases[] = {
      {"a settings page saves while the tray asks",
       [this] { tray.on_tray_menu_event("history:enabled"); },
       [this] {
         EXPECT_EQ(applier.apply_settings(with(Language::French, std::nullopt, false, true)),
                   std::unexpected(std::string(SETTINGS_BUSY)));
       },
       true, with(Language::English, std::nullopt, false, false), 1, ""},
      {"the tray is used while another change asks",
       [this] {
         EXPECT_EQ(applier.ask_holding_changes("Sprelo needs to restart", "Restart now?", Dialogs::Icon::Question),
                   false);
       },
       [this] { tray.on_tray_menu_event("history:enabled"); },
       std::nullopt, keeping, 1, busy_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(keeping);
    shell.set_tray_menu({});
    const std::size_t shown_before = dialogs.shown().size();
    // The callback runs while the next question is on screen, which is how a second change arrives
    // during the first.
    dialogs.during_next_question(c.during);
    // No answer is queued for the second case; the applier's question is then expected to return
    // false.
    if (c.answer) dialogs.answer_next(*c.answer);

    ::testing::internal::CaptureStderr();
    c.outer();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.errors);

    EXPECT_EQ(stored(), c.after);
    // Both cases show one question: the blocked attempt gets no question of its own and none waits
    // behind the first.
    EXPECT_EQ(after(dialogs.shown(), shown_before).size(), c.questions) << "no question waits behind another";
    const auto menu = shell.tray_menu();
    // Finds the history entry by projecting on its id, so its place in the menu does not matter.
    const auto history = std::ranges::find(menu, std::string("history:enabled"), &TrayMenuEntry::id);
    ASSERT_NE(history, menu.end());
    // The check mark follows the outcome, off after the saved Yes and still on after the refused
    // choice.
    EXPECT_EQ(history->checked, c.after.history_enabled);
  }
}

// The runtime stores its first CPU benchmark while the user reads the question.
TEST_F(TrayActions, AMeasurementStoredDuringTheHistoryQuestionSurvivesTheAnswer) {
  const Settings keeping = with(Language::English, std::nullopt, false, true);
  store(keeping);
  // Writes cpu_benchmark_ms through update_settings while the question is on screen, between the
  // tray's read and its save.
  dialogs.during_next_question([this] {
    ASSERT_TRUE(update_settings(dir.path(), [](const auto& on_disk) -> std::expected<Settings, EngineError> {
      // The record was stored just before, so the unchecked double value() reads it.
      Settings measured = on_disk.value().value();
      measured.cpu_benchmark_ms = 640;
      return measured;
    }));
  });
  dialogs.answer_next(true);

  tray.on_tray_menu_event("history:enabled");

  Settings expected = with(Language::English, std::nullopt, false, false);
  expected.cpu_benchmark_ms = 640;
  // Both the benchmark and history off must survive, so the tray's change is applied to the record
  // read after the answer, not to one read before the question.
  EXPECT_EQ(stored(), expected);
}

TEST_F(TrayActions, AFailedSaveChangesNothingAndShowsTheStoredState) {
  store(with(Language::Urdu, Language::English, false, true));
  fail_saves = true;
  ::testing::internal::CaptureStderr();
  // Both choices are refused by apply; each writes its own line naming the store's error.
  tray.on_tray_menu_event("lang:swap");
  tray.on_tray_menu_event("mode:toggle");
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(saves, 2);
  EXPECT_EQ(stored(), with(Language::Urdu, Language::English, false, true));
  // No "settings-changed" event is sent for a save that failed.
  EXPECT_TRUE(shell.events().empty());
  // The menu is rebuilt from the stored state, so it still shows Urdu as the hotkey language
  // rather than the swap that was refused.
  EXPECT_EQ(menu_lines(shell).front(), "Hotkey: Urdu");
  EXPECT_EQ(errors,
            "tray: languages not swapped, the save failed: settings: write refused\n"
            "tray: hotkey mode not saved: settings: write refused\n");
}

TEST_F(TrayActions, UnreadableSettingsLeaveMenuAndTooltipAsTheyWere) {
  // Settings that cannot be parsed: the choice is expected to save nothing and the refresh to
  // leave both menu and tooltip alone.
  testing::write_file_bytes(settings_path(dir.path()), "{not json");
  shell.set_tray_tooltip("as before");
  tray.on_tray_menu_event("mode:toggle");
  tray.refresh_tray();
  EXPECT_EQ(saves, 0);
  // The shell's menu was never set, so it stays empty.
  EXPECT_TRUE(shell.tray_menu().empty());
  EXPECT_EQ(shell.tray_tooltip(), "as before");
}

TEST_F(TrayActions, QuitOpenManualAndTheIconClick) {
  store(with(Language::English, std::nullopt, false, true));
  // A right release and a left press open nothing; only a left release opens the "main" window.
  tray.on_tray_icon_event({.button = TrayIconEvent::Button::Right, .action = TrayIconEvent::Action::Release});
  tray.on_tray_icon_event({.button = TrayIconEvent::Button::Left, .action = TrayIconEvent::Action::Press});
  EXPECT_FALSE(shell.has_window("main")) << "only a released left button opens the settings";
  tray.on_tray_icon_event({.button = TrayIconEvent::Button::Left, .action = TrayIconEvent::Action::Release});
  EXPECT_TRUE(shell.has_window("main"));

  tray.on_tray_menu_event("manual");
  ASSERT_TRUE(shell.has_window("manual"));
  // The manual opens in its own "manual" window on manual.html, one of the two pages asset_exists
  // admits.
  EXPECT_EQ(shell.window("manual")->spec.page, "manual.html");
  EXPECT_TRUE(shell.exit_codes().empty());

  tray.on_tray_menu_event("quit");
  // Quit asks the shell to exit with code 0; the manual and icon clicks before it asked for no
  // exit.
  EXPECT_EQ(shell.exit_codes(), std::vector<int>{0});
}

TEST_F(TrayActions, TheTooltipLeavesItsStartingTextWhenTheHotkeyIsLive) {
  Settings settings = with(Language::French, std::nullopt, false, true);
  // With cleanup on and a cleanup endpoint stored, the tooltip and menu report sending off the
  // device once the hotkey is live.
  settings.byo.cleanup = true;
  store(settings);
  ASSERT_TRUE(credential_write(credentials, CLEANUP_ENDPOINT_TARGET,
                               {.base_url = "https://api.example.com", .model = "m", .key = std::nullopt}));
  // The constructor reset the hotkey flag, so set_up shows the starting tooltip.
  ASSERT_TRUE(tray.set_up(stored()).has_value());
  EXPECT_EQ(shell.tray_tooltip(), "Sprelo. Starting, the hotkey is not ready yet");
  EXPECT_FALSE(hotkey_live());

  // Sets the process-wide flag and sends "hotkey-live" with a null payload at once, while the
  // tooltip refresh is queued.
  tray.on_hotkey_live();
  EXPECT_TRUE(hotkey_live());
  EXPECT_EQ(shell.events(), (std::vector<RecordingWebShell::Event>{{"hotkey-live", "null"}}));
  EXPECT_EQ(shell.tray_tooltip(), "Sprelo. Starting, the hotkey is not ready yet")
      << "the refresh waits for the main thread";
  shell.run_pending();
  EXPECT_EQ(shell.tray_tooltip(), "Sprelo. Dictates in French. Sending to your own endpoint, off this device");
  EXPECT_EQ(menu_lines(shell).front(), "Sending to your own endpoint, off this device");
}

TEST_F(TrayActions, AnEndedRuntimeIsToldInTheTooltip) {
  store(with(Language::English, std::nullopt, false, true));
  ASSERT_TRUE(tray.set_up(stored()).has_value());
  // The ended reason is shown word for word, but only after the queued refresh runs.
  tray.on_runtime_ended("settings failed: settings: parse settings.json: expected value");
  EXPECT_EQ(shell.tray_tooltip(), "Sprelo. Starting, the hotkey is not ready yet")
      << "the refresh waits for the main thread";
  shell.run_pending();
  EXPECT_EQ(shell.tray_tooltip(),
            "Sprelo. Dictation is not running: settings failed: settings: parse settings.json: expected value");
}

TEST_F(TrayActions, SetUpRoutesTheIconsEventsAndFailsWhenTheMenuIsRefused) {
  store(with(Language::English, std::nullopt, false, true));
  ASSERT_TRUE(tray.set_up(stored()).has_value());
  // set_up connected the shell's icon and menu callbacks to this tray, so touches on the shell
  // reach it.
  ASSERT_TRUE(shell.touch_tray_icon({.button = TrayIconEvent::Button::Left, .action = TrayIconEvent::Action::Release}));
  EXPECT_TRUE(shell.has_window("main"));
  ASSERT_TRUE(shell.choose_tray_entry("quit"));
  EXPECT_EQ(shell.exit_codes(), std::vector<int>{0});
  // The drawn image is handed to the shell at full size.
  EXPECT_EQ(shell.tray_icon_size(), tray_icon_size());

  // A second set_up with the menu refused at build returns the shell's message as its error.
  shell.refuse_tray_menu({TrayMenuRefusal::Stage::Build, "menu item refused"});
  const auto refused = tray.set_up(stored());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "menu item refused");
}

// Each refusal writes its own line, and the other half of the refresh still happens: a refused
// menu still gets the tooltip, and a refused tooltip still gets the menu.
TEST_F(TrayActions, ARefreshWritesWhatTheShellRefusedAndStillDoesTheRest) {
  store(with(Language::French, std::nullopt, false, true));
  const struct {
    std::string name;
    std::optional<TrayMenuRefusal> menu;
    std::optional<std::string> tooltip;
    std::string errors;
  } cases[] = {
      {"a menu entry refused", TrayMenuRefusal{TrayMenuRefusal::Stage::Build, "menu item \"open\" refused"},
       std::nullopt, "tray: menu could not be rebuilt: menu item \"open\" refused\n"},
      {"the built menu not taken", TrayMenuRefusal{TrayMenuRefusal::Stage::Set, "no icon window"}, std::nullopt,
       "tray: menu not refreshed, it may be showing stale state: no icon window\n"},
      {"the tooltip not taken", std::nullopt, "the notification area refused the new tooltip",
       "tray: tooltip not updated, it may still be showing stale state: the notification area refused the new "
       "tooltip\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWebShell refusing;
    // A new shell and tray for each case keep one case's refusal from reaching the next; no set_up
    // is needed for refresh_tray.
    Tray refreshed{services(refusing, system_drawing_layer())};
    if (c.menu) refusing.refuse_tray_menu(*c.menu);
    if (c.tooltip) refusing.refuse_tray_tooltip(*c.tooltip);

    ::testing::internal::CaptureStderr();
    refreshed.refresh_tray();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.errors);
    // A refused tooltip leaves the new shell's empty one; otherwise the starting text is shown,
    // the hotkey not being live.
    EXPECT_EQ(refusing.tray_tooltip(), c.tooltip ? "" : "Sprelo. Starting, the hotkey is not ready yet");
    EXPECT_EQ(refusing.tray_menu().empty(), c.menu.has_value());
  }
}

TEST_F(TrayActions, WithoutADrawnImageTheTrayShowsTheApplicationIconOrSetUpStops) {
  store(with(Language::English, std::nullopt, false, true));
  // A layer on which drawing fails, forcing the fallback to the application icon.
  testing::NoCanvasLayer no_canvas;
  const struct {
    std::string name;
    bool drawing_works;
    bool has_app_icon;
    std::expected<void, std::string> set_up;
    bool shows_app_icon;
  } cases[] = {
      {"drawn", true, true, {}, false},
      {"not drawn, the application icon instead", false, true, {}, true},
      {"neither", false, false, std::unexpected(std::string(APP_ICON_MISSING)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWebShell tray_shell;
    if (!c.has_app_icon) tray_shell.drop_app_icon();
    Tray icon_tray{services(tray_shell, c.drawing_works ? system_drawing_layer() : no_canvas)};

    EXPECT_EQ(icon_tray.set_up(stored()), c.set_up);
    EXPECT_EQ(tray_shell.tray_shows_app_icon(), c.shows_app_icon);
    // No image is handed over when drawing fails, so the recorded icon size stays 0.
    EXPECT_EQ(tray_shell.tray_icon_size(), c.drawing_works ? tray_icon_size() : 0);
    // A later redraw that fails keeps what the tray shows.
    EXPECT_EQ(icon_tray.refresh_tray_icon(), c.drawing_works);
    EXPECT_EQ(tray_shell.tray_shows_app_icon(), c.shows_app_icon);
  }
}

TEST_F(TrayActions, TheIconIsRedrawnForTheTaskbarsThemeOnTheMainThread) {
  // Looks for an opaque pixel whose first three bytes are the colour's red, green and blue; for
  // 0xFF102030 that is bytes 0x10, 0x20, 0x30, 0xFF.
  const auto has_colour = [this](Argb argb) {
    const std::vector<std::uint8_t> icon = shell.tray_icon_pixels();
    for (std::size_t i = 0; i + 3 < icon.size(); i += 4) {
      if (icon[i + 3] == 0xFF && icon[i] == ((argb >> 16) & 0xFF) && icon[i + 1] == ((argb >> 8) & 0xFF) &&
          icon[i + 2] == (argb & 0xFF)) {
        return true;
      }
    }
    return false;
  };
  // No theme value is set yet, and the glyph is drawn for a dark taskbar.
  tray.refresh_tray_icon();
  EXPECT_TRUE(has_colour(TRAY_GLYPH_ON_DARK_TASKBAR));

  // A value of 1 marks a light taskbar; the theme notice only queues the redraw.
  system.set_theme_dword("SystemUsesLightTheme", 1);
  tray.on_system_theme_changed();
  EXPECT_TRUE(has_colour(TRAY_GLYPH_ON_DARK_TASKBAR)) << "nothing is drawn off the main thread";
  // After the queued work runs, the icon is redrawn at full size with the light-taskbar glyph and
  // none of the dark one.
  shell.run_pending();
  EXPECT_EQ(shell.tray_icon_size(), tray_icon_size());
  EXPECT_TRUE(has_colour(TRAY_GLYPH_ON_LIGHT_TASKBAR));
  EXPECT_FALSE(has_colour(TRAY_GLYPH_ON_DARK_TASKBAR));
}

}  // namespace
}  // namespace sprelo
