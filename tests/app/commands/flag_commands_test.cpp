// The one-shot routes end with the window that armed them.

#include "app/commands/flag_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/store/runtime_services.h"

namespace sprelo {
namespace {

// A shell that keeps only its window-closed handler, for the test to call as
// the real shell does when a window closes or its web view fails.
class ClosingShell final : public WebShell {
 public:
  void emit(std::string_view, std::string_view) override {}
  void run_on_main_thread(std::function<void()> task) override { task(); }
  void exit(int) override {}
  bool has_window(std::string_view) override { return true; }
  bool build_window(const WindowSpec&) override { return true; }
  bool raise_window(std::string_view) override { return true; }
  std::optional<std::string> window_address(std::string_view) override { return std::nullopt; }
  bool navigate_window(std::string_view, std::string_view) override { return true; }
  bool set_window_title(std::string_view, std::string_view) override { return true; }
  bool run_window_script(std::string_view, std::string_view) override { return true; }
  void set_window_closed_handler(std::function<void(std::string_view)> handler) override { closed = std::move(handler); }
  std::optional<std::string> set_tray_menu(std::span<const TrayMenuEntry>) override { return std::nullopt; }
  void set_tray_tooltip(std::string_view) override {}
  void set_tray_icon(std::span<const std::uint8_t>, std::uint32_t) override {}

  std::function<void(std::string_view)> closed;
};

bool any_route_armed() {
  return armed_routes().hotkey_test.load() || armed_routes().self_test.load() || armed_routes().try_it.load();
}

TEST(ArmedRoutes, AreClearedWhenTheMainWindowClosesOrItsWebViewFails) {
  ClosingShell shell;
  disarm_routes_when_main_window_closes(shell);
  ASSERT_TRUE(shell.closed);

  arm_hotkey_test(true);
  arm_self_test(true);
  arm_try_it(true);
  shell.closed(MANUAL_WINDOW);
  EXPECT_TRUE(armed_routes().hotkey_test.load() && armed_routes().self_test.load() && armed_routes().try_it.load())
      << "the manual window never arms anything";

  shell.closed(MAIN_WINDOW);
  EXPECT_FALSE(any_route_armed()) << "the next dictation goes to the foreground application";
}

}  // namespace
}  // namespace sprelo
