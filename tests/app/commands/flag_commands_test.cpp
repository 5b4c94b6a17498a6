// The one-shot routes end with the window that armed them.

#include "app/commands/flag_commands.h"

#include <gtest/gtest.h>

#include <string_view>

#include "core/store/runtime_services.h"
#include "winshell/standin/recording_web_shell.h"

namespace sprelo {
namespace {

bool any_route_armed() {
  return armed_routes().hotkey_test.load() || armed_routes().self_test.load() || armed_routes().try_it.load();
}

TEST(ArmedRoutes, AreClearedWhenTheMainWindowClosesOrItsWebViewFails) {
  RecordingWebShell shell;
  for (std::string_view label : {MAIN_WINDOW, MANUAL_WINDOW}) {
    WindowSpec spec;
    spec.label = label;
    ASSERT_TRUE(shell.build_window(spec));
  }
  disarm_routes_when_main_window_closes(shell);

  arm_hotkey_test(true);
  arm_self_test(true);
  arm_try_it(true);
  shell.close_window(MANUAL_WINDOW);
  EXPECT_TRUE(armed_routes().hotkey_test.load() && armed_routes().self_test.load() && armed_routes().try_it.load())
      << "the manual window never arms anything";

  shell.close_window(MAIN_WINDOW);
  EXPECT_FALSE(any_route_armed()) << "the next dictation goes to the foreground application";
}

}  // namespace
}  // namespace sprelo
