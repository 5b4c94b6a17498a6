// The WebView2 shell under Wine, which has no WebView2 runtime: opening a
// window fails without stopping anything (the tray icon still takes its
// menu), is logged with its code, and tells the user where to get the
// runtime once the opening call has returned.

#include "winshell/win32/webview_shell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/i18n/strings.h"
#include "tests/support/files.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/webview_runtime.h"

namespace sprelo {
namespace {

WebContent small_content() {
  return WebContent{
      .serve = [](std::string_view) { return WebResponse{200, "text/html", "<!doctype html>", ""}; },
      .bridge_script = "",
      .permits = [](std::string_view, std::string_view, std::string_view) { return true; },
  };
}

const WindowSpec MAIN_SPEC{"main", "index.html", "Sprelo", 760, 600, 520, 420, true, std::nullopt};
const WindowSpec MANUAL_SPEC{"manual", "manual.html", "Sprelo manual", 900, 700, 520, 420, false, std::nullopt};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WebViewShell, WithoutARuntimeOpeningSettingsLogsAndTellsWhereToGetIt) {
  install_ui_table("en", {});
  testing::TempDir data;
  ScriptedDialogs dialogs;
  WebViewShell shell(small_content(), [](IpcCall, IpcResolver) { return false; }, dialogs, data.path());

  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_FALSE(shell.build_window(MAIN_SPEC));
    EXPECT_FALSE(shell.has_window("main"));
    // Nothing is shown while the call that opened the window runs.
    EXPECT_EQ(dialogs.shown().size(), static_cast<std::size_t>(attempt - 1));
    shell.exit(0);
    EXPECT_EQ(shell.run_event_loop(), 0);
    ASSERT_EQ(dialogs.shown().size(), static_cast<std::size_t>(attempt));
  }
  const ScriptedDialogs::Shown told = dialogs.shown()[0];
  EXPECT_EQ(told, (ScriptedDialogs::Shown{ScriptedDialogs::Kind::Message, "Sprelo",
                                           webview_unavailable_message("main", 0x80070002u), Dialogs::Icon::Error}));
  EXPECT_NE(told.text.find("settings window"), std::string::npos);
  EXPECT_NE(told.text.find("0x80070002"), std::string::npos);
  EXPECT_NE(told.text.find(WEBVIEW2_RUNTIME_URL), std::string::npos);
  EXPECT_EQ(shell.native_window("main"), std::nullopt);

  // The manual asked for is the window named.
  EXPECT_FALSE(shell.build_window(MANUAL_SPEC));
  shell.exit(0);
  EXPECT_EQ(shell.run_event_loop(), 0);
  ASSERT_EQ(dialogs.shown().size(), 3u);
  EXPECT_EQ(dialogs.shown()[2].text, webview_unavailable_message("manual", 0x80070002u));
  EXPECT_NE(dialogs.shown()[2].text.find("manual"), std::string::npos);
  EXPECT_EQ(dialogs.shown()[2].text.find("settings"), std::string::npos);

  const TrayMenuEntry entries[] = {{TrayMenuEntry::Kind::Action, "open", "Open Sprelo", false},
                                   {TrayMenuEntry::Kind::Separator, "", "", false},
                                   {TrayMenuEntry::Kind::Action, "quit", "Quit Sprelo", false}};
  EXPECT_EQ(shell.set_tray_menu(entries), std::nullopt);
  shell.set_tray_tooltip("Sprelo. Dictates in English");

  const std::string log = read_text(data.path() / "logs" / "sprelo.log");
  const std::string line =
      "webview: environment failed with 0x80070002: no WebView2Loader.dll beside the program and no installed "
      "WebView2 Runtime";
  const std::size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(line, first + 1), std::string::npos) << "each attempt is logged";
}

// An event with no page open is not taken, whichever thread sends it: the
// main thread answers another thread's event from its loop.
TEST(WebViewShell, RunsHandedWorkOnItsOwnThreadAndEndsWithTheExitCode) {
  testing::TempDir data;
  ScriptedDialogs dialogs;
  WebViewShell shell(small_content(), [](IpcCall, IpcResolver) { return false; }, dialogs, data.path());
  const std::thread::id main = std::this_thread::get_id();
  std::vector<std::thread::id> ran_on;
  bool taken_elsewhere = true;
  std::thread other([&] {
    shell.run_on_main_thread([&] { ran_on.push_back(std::this_thread::get_id()); });
    taken_elsewhere = shell.emit("try-it-result", R"({"text":"x","language":"EN"})");
    shell.exit(7);
  });
  EXPECT_EQ(shell.run_event_loop(), 7);
  other.join();
  EXPECT_EQ(ran_on, std::vector<std::thread::id>{main});
  EXPECT_FALSE(taken_elsewhere);
  EXPECT_FALSE(shell.emit("hotkey-live", "null"));
  EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
}  // namespace sprelo
