/*
 * Tests how windows are opened through a RecordingWebShell, which records built windows, their
 * addresses, the scripts run in them and how often each was raised. The main window is built once
 * and then only raised. The manual window picks a page for the interface language and starts with
 * scripts for the stored theme and the language direction. Opening it again restyles and, only
 * when the page differs, navigates the open window. The open_manual command only queues the work,
 * which the shell runs on its main thread.
 */
#include "app/windows/windows.h"

#include "app/windows/window_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/i18n/strings.h"
#include "core/store/settings_file.h"
#include "tests/support/files.h"
#include "tests/support/ipc_calls.h"
#include "winshell/standin/recording_web_shell.h"

namespace sprelo {
namespace {

// A second show_main_window must raise the existing window rather than build another.
TEST(MainWindow, IsBuiltWhenClosedAndRaisedWhenOpen) {
  RecordingWebShell shell;
  show_main_window(shell);
  ASSERT_TRUE(shell.has_window("main"));
  EXPECT_EQ(shell.window("main")->spec, (WindowSpec{.label = "main",
                                        .page = "index.html",
                                        .title = "Sprelo",
                                        .width = 760,
                                        .height = 600,
                                        .min_width = 520,
                                        .min_height = 420,
                                        .centred = false,
                                        .startup_script = std::nullopt}));
  EXPECT_EQ(shell.window("main")->raised, 0u);
  show_main_window(shell);
  EXPECT_EQ(shell.window("main")->raised, 1u) << "the open window is raised, no second one built";

  RecordingWebShell refusing;
  refusing.refuse_windows();
  show_main_window(refusing);  // a failed build is dropped without a word
  EXPECT_FALSE(refusing.has_window("main"));
}

TEST(ManualScripts, SetTheThemeAndTheLanguageOnceTheRootExists) {
  // The script sets the data-theme attribute on the document root, or removes it when given null,
  // and waits once for DOMContentLoaded if the root does not exist yet.
  EXPECT_EQ(theme_script(Theme::Dark),
            "(function(t){function a(){var e=document.documentElement;if(!e)return false;if(t)e.dataset.theme=t;else "
            "delete e.dataset.theme;return true}if(!a())document.addEventListener('DOMContentLoaded',a,{once:true})})("
            "'dark');");
  // Light passes 'light', System passes null so the attribute is removed.
  EXPECT_TRUE(theme_script(Theme::Light).ends_with("})('light');"));
  EXPECT_TRUE(theme_script(Theme::System).ends_with("})(null);"));
  // The same deferred pattern, setting lang and dir on the root.
  EXPECT_EQ(lang_dir_script("ar", "rtl"),
            "(function(l,d){function a(){var e=document.documentElement;if(!e)return false;e.lang=l;e.dir=d;return "
            "true}if(!a())document.addEventListener('DOMContentLoaded',a,{once:true})})('ar','rtl');");
}

// manual_page_for uses manual.<lang>.html when the lookup has it, and otherwise manual.html in
// English; French has no page here, so it gets English.
TEST(ManualPage, TheInterfaceLanguagesPageWhenTheAssetsHoldIt) {
  const std::set<std::string> assets = {"manual.html", "manual.ar.html", "manual.en.html"};
  const AssetLookup lookup = [&](std::string_view name) { return assets.contains(std::string(name)); };
  const struct {
    std::string ui;
    ManualPage page;
  } cases[] = {
      {"ar", {"manual.ar.html", "ar"}},
      {"fr", {"manual.html", "en"}},
      {"en", {"manual.html", "en"}},  // English never looks for a page of its own
  };
  for (const auto& c : cases) EXPECT_EQ(manual_page_for(c.ui, lookup), c.page) << c.ui;
}

// A target is returned only when the address's last path segment differs from the page; query and
// fragment are ignored in the comparison.
TEST(ManualNavigation, OnlyWhenTheShownPathIsAnotherPage) {
  const struct {
    std::string address;
    std::string page;
    std::optional<std::string> target;
  } cases[] = {
      {"https://sprelo.localhost/manual.html", "manual.html", std::nullopt},
      {"https://sprelo.localhost/manual.html#hotkey", "manual.html", std::nullopt},
      {"https://sprelo.localhost/manual.html?x=1#a/b", "manual.html", std::nullopt},
      {"https://sprelo.localhost/manual.html", "manual.ar.html", "https://sprelo.localhost/manual.ar.html"},
      {"https://sprelo.localhost/docs/old.html#x", "manual.html", "https://sprelo.localhost/docs/manual.html"},
      {"https://sprelo.localhost/xmanual.html", "manual.html", "https://sprelo.localhost/manual.html"},
      {"https://sprelo.localhost", "manual.html", std::nullopt},
      {"about:blank", "manual.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(manual_navigation(c.address, c.page), c.target) << c.address;
}

class ManualWindow : public ::testing::Test {
 protected:
  // The interface language is process-wide, so each test puts English back.
  void TearDown() override { set_ui_language("en", {}); }

  // The settings file goes in the fixture's temporary folder, which sources.data_dir names, so
  // open_manual_window reads this theme.
  void store_theme(Theme theme) {
    Settings settings;
    settings.theme = theme;
    ASSERT_TRUE(write_settings(settings, dir.path()).has_value());
  }

  testing::TempDir dir;
  std::set<std::string> assets = {"manual.html", "manual.ar.html"};
  // Only manual.html and its Arabic page exist for these tests.
  ManualSources sources{.asset_exists = [this](std::string_view name) { return assets.contains(std::string(name)); },
                        .data_dir = dir.path()};
  RecordingWebShell shell;
};

// Arabic gives the Arabic page and title, and the startup script runs the theme first, then lang
// and dir set to rtl.
TEST_F(ManualWindow, IsBuiltWithThePageTitleAndScriptOfTheLanguageAndTheme) {
  set_ui_language("ar", {});
  store_theme(Theme::Dark);
  open_manual_window(shell, sources);
  ASSERT_TRUE(shell.has_window("manual"));
  EXPECT_EQ(shell.window("manual")->spec, (WindowSpec{.label = "manual",
                                        .page = "manual.ar.html",
                                        .title = "دليل مستخدم Sprelo",
                                        .width = 760,
                                        .height = 680,
                                        .min_width = 420,
                                        .min_height = 360,
                                        .centred = false,
                                        .startup_script = theme_script(Theme::Dark) + lang_dir_script("ar", "rtl")}));
}

// Reopening an open manual reads the settings and language again, runs the new scripts in the open
// window and raises it; it navigates only when the page changes.
TEST_F(ManualWindow, AnOpenManualFollowsTheSettingsWithoutAReload) {
  store_theme(Theme::Dark);
  open_manual_window(shell, sources);
  ASSERT_TRUE(shell.navigate_window("manual", "https://sprelo.localhost/manual.html#hotkey"));

  store_theme(Theme::Light);
  set_ui_language("fr", {});
  open_manual_window(shell, sources);
  auto manual = shell.window("manual");
  EXPECT_EQ(manual->address, "https://sprelo.localhost/manual.html#hotkey") << "the same page is not reloaded";
  EXPECT_EQ(manual->spec.title, "Manuel d’utilisation de Sprelo");
  // French has no manual page, so the language script sets English, left to right, even though the
  // title is French; this is the only script run since the window was built.
  EXPECT_EQ(manual->scripts, std::vector<std::string>{theme_script(Theme::Light) + lang_dir_script("en", "ltr")});
  EXPECT_EQ(manual->raised, 1u);

  set_ui_language("ar", {});
  // Unreadable settings fall back to the System theme.
  testing::write_file_bytes(dir.path() / "settings.json", "not json");  // the system theme then
  open_manual_window(shell, sources);
  manual = shell.window("manual");
  // Arabic has its own page, so the window is sent there and the old fragment is gone.
  EXPECT_EQ(manual->address, "https://sprelo.localhost/manual.ar.html");
  EXPECT_EQ(manual->scripts.back(), theme_script(Theme::System) + lang_dir_script("ar", "rtl"));
  EXPECT_EQ(manual->raised, 2u);
}

TEST_F(ManualWindow, ThePagesCommandOpensTheManualOnTheMainThread) {
  auto table = std::make_shared<CommandTable>();
  add_window_commands(*table, shell, sources);
  TaskRuntime tasks;
  const IpcHandler handler = invoke_handler(table, tasks);

  // The command resolves with null straight away; the window is built only later, when the shell
  // runs its pending main-thread work.
  EXPECT_EQ(testing::call_command(handler, "open_manual", "{}"), testing::resolved("null"));
  EXPECT_FALSE(shell.has_window("manual")) << "nothing is built off the main thread";
  shell.run_pending();
  ASSERT_TRUE(shell.has_window("manual"));
  EXPECT_EQ(shell.window("manual")->spec.page, "manual.html");
}

}  // namespace
}  // namespace sprelo
