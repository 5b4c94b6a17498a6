#include "winshell/webview_runtime.h"

#include <gtest/gtest.h>

#include "core/i18n/strings.h"

namespace sprelo {
namespace {

TEST(WebviewFailureLine, NamesTheStepAndItsCode) {
  EXPECT_EQ(webview_failure_line("environment", 0x80070002u, "no WebView2Loader.dll and no installed runtime"),
            "webview: environment failed with 0x80070002: no WebView2Loader.dll and no installed runtime");
  EXPECT_EQ(webview_failure_line("controller", 0x8007139Fu, ""), "webview: controller failed with 0x8007139F");
}

TEST(WebviewUnavailableMessage, NamesTheWindowAskedForTheCodeAndWhereToGetTheRuntime) {
  install_ui_table("en", {});
  EXPECT_EQ(webview_unavailable_message("main", 0x80070002u),
            "The settings window cannot open: the Microsoft Edge WebView2 Runtime that draws it is missing or failed "
            "to start (error 0x80070002).\n\nDictation and the tray icon keep working. Install the WebView2 Runtime "
            "from https://developer.microsoft.com/microsoft-edge/webview2/, then open the settings again.");
  EXPECT_EQ(webview_unavailable_message("manual", 0x80070002u),
            "The user manual cannot open: the Microsoft Edge WebView2 Runtime that draws it is missing or failed "
            "to start (error 0x80070002).\n\nDictation and the tray icon keep working. Install the WebView2 Runtime "
            "from https://developer.microsoft.com/microsoft-edge/webview2/, then open the manual again.");
  for (const char* language : {"es", "fr", "ar"}) {
    set_ui_language(language, {});
    for (const char* window : {"main", "manual"}) {
      const std::string told = webview_unavailable_message(window, 0x80004005u);
      EXPECT_NE(told.find("0x80004005"), std::string::npos) << language << " " << window;
      EXPECT_NE(told.find(WEBVIEW2_RUNTIME_URL), std::string::npos) << language << " " << window;
      EXPECT_EQ(told.find("cannot open"), std::string::npos) << language << " " << window;
    }
    EXPECT_NE(webview_unavailable_message("main", 1), webview_unavailable_message("manual", 1)) << language;
  }
  install_ui_table("en", {});
}

}  // namespace
}  // namespace sprelo
