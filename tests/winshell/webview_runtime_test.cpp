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

TEST(WebviewUnavailableMessage, GivesTheCodeAndWhereToGetTheRuntime) {
  install_ui_table("en", {});
  EXPECT_EQ(webview_unavailable_message(0x80070002u),
            "The settings window cannot open: the Microsoft Edge WebView2 Runtime that draws it is missing or failed "
            "to start (error 0x80070002).\n\nDictation and the tray icon keep working. Install the WebView2 Runtime "
            "from https://developer.microsoft.com/microsoft-edge/webview2/, then open the settings again.");
  set_ui_language("fr", {});
  const std::string french = webview_unavailable_message(0x80004005u);
  EXPECT_NE(french.find("0x80004005"), std::string::npos);
  EXPECT_NE(french.find(WEBVIEW2_RUNTIME_URL), std::string::npos);
  EXPECT_NE(french.find("WebView2"), std::string::npos);
  EXPECT_EQ(french.find("cannot open"), std::string::npos);
  install_ui_table("en", {});
}

}  // namespace
}  // namespace sprelo
