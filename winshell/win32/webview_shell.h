#pragma once
// The web-view shell on Windows: each window is a top-level window holding a
// WebView2 controller whose pages come from the program's own origin, answered
// from the WebContent and never from a network; the bridge script goes into
// every page, navigation away from the origin is cancelled and no page opens
// a window of its own. WebView2 starts with the first window. When its
// runtime is missing or broken nothing else stops: each attempt to open a
// window logs the failure and tells the user, with the error code, where to
// get the runtime, and the next attempt tries again. The notification-area
// icon is a TrayHost made with the shell.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "winshell/dialogs.h"
#include "winshell/web_content.h"
#include "winshell/web_shell.h"

namespace sprelo {

// The pages' origin inside WebView2.
inline constexpr std::string_view WEBVIEW_ORIGIN = "http://sprelo.localhost";

class WebViewShell : public WebShell {
 public:
  // Made on the main thread, which then runs run_event_loop. WebView2 keeps
  // its data under `data_dir`; failures go to the diagnostic log there.
  WebViewShell(WebContent content, IpcHandler handler, Dialogs& dialogs, std::filesystem::path data_dir);
  ~WebViewShell() override;
  WebViewShell(const WebViewShell&) = delete;
  WebViewShell& operator=(const WebViewShell&) = delete;

  // Dispatches the main thread's messages until exit; gives the exit code.
  int run_event_loop();

  // Sent at once on the main thread; another thread waits for the main
  // thread to hand the event to the pages.
  bool emit(std::string_view event, std::string_view json_payload) override;
  void run_on_main_thread(std::function<void()> task) override;
  void exit(int code) override;

  bool has_window(std::string_view label) override;
  bool build_window(const WindowSpec& spec) override;
  bool raise_window(std::string_view label) override;
  std::optional<std::string> window_address(std::string_view label) override;
  bool navigate_window(std::string_view label, std::string_view address) override;
  bool set_window_title(std::string_view label, std::string_view title) override;
  bool run_window_script(std::string_view label, std::string_view script) override;
  void set_window_closed_handler(std::function<void(std::string_view label)> handler) override;
  std::optional<WindowHandle> native_window(std::string_view label) override;

  // The notification-area icon is the tray host's (tray_host.h).
  std::optional<TrayMenuRefusal> set_tray_menu(std::span<const TrayMenuEntry> entries) override;
  std::optional<std::string> set_tray_tooltip(std::string_view text) override;
  void set_tray_icon(std::span<const std::uint8_t> rgba, std::uint32_t n) override;
  bool set_tray_app_icon() override;
  void set_tray_handlers(std::function<void(std::string_view id)> on_menu,
                         std::function<void(const TrayIconEvent&)> on_icon) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sprelo
