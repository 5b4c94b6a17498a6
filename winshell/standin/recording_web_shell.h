#pragma once
// A web shell without a web view: it records what the program asks of it
// (events, windows, the tray, exit requests) and runs the program's event
// loop as a queue of main-thread tasks; a test may act as the user (closing
// windows, choosing tray entries) or make it refuse windows and menus. The
// Linux program, the tests and the Windows program before its WebView2 host
// use it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "winshell/web_shell.h"

namespace sprelo {

class RecordingWebShell final : public WebShell {
 public:
  struct Event {
    std::string name;
    std::string payload;

    bool operator==(const Event&) const = default;
  };
  struct Window {
    WindowSpec spec;
    std::string address;
    unsigned raised = 0;
    std::vector<std::string> scripts;  // every script run in it, in order
    std::optional<WindowHandle> native;
  };

  // Every event counts as taken.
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

  std::optional<TrayMenuRefusal> set_tray_menu(std::span<const TrayMenuEntry> entries) override;
  std::optional<std::string> set_tray_tooltip(std::string_view text) override;
  void set_tray_icon(std::span<const std::uint8_t> rgba, std::uint32_t n) override;
  bool set_tray_app_icon() override;
  void set_tray_handlers(std::function<void(std::string_view id)> on_menu,
                         std::function<void(const TrayIconEvent&)> on_icon) override;

  // --- The event loop ---
  // Runs the main-thread tasks on the calling thread, in order, until an exit
  // request is let through by `on_run_event`; gives that request's code (0
  // for a request without one).
  int run_event_loop(const RunEventHandler& on_run_event);
  // The user closed the last window: an exit request without a code.
  void close_last_window();
  // Runs the tasks queued so far on the calling thread (for tests that drive
  // the loop by hand); exit requests stay queued.
  std::size_t run_pending();

  // --- What was asked ---
  std::vector<Event> events() const;
  std::vector<int> exit_codes() const;  // every exit(code), in order
  std::optional<Window> window(std::string_view label) const;
  std::vector<TrayMenuEntry> tray_menu() const;
  std::string tray_tooltip() const;
  std::uint32_t tray_icon_size() const;
  std::vector<std::uint8_t> tray_icon_pixels() const;
  // Whether the tray shows the program's application icon rather than a drawn image.
  bool tray_shows_app_icon() const;
  // Closes a window as its user would: the closed handler runs on the calling thread.
  void close_window(std::string_view label);

  // --- What a test makes happen ---
  // From now on build_window builds nothing and gives false.
  void refuse_windows();
  // From now on set_tray_menu changes nothing and gives this refusal.
  void refuse_tray_menu(TrayMenuRefusal refusal);
  // From now on set_tray_tooltip changes nothing and gives this error.
  void refuse_tray_tooltip(std::string error);
  // The program carries no application icon: set_tray_app_icon gives false.
  void drop_app_icon();
  // Gives a built window a native handle; false when there is no such window.
  bool set_native_window(std::string_view label, WindowHandle handle);
  // The user chose a menu entry, or used the icon: the tray handler runs on
  // the calling thread; false when no handler is set.
  bool choose_tray_entry(std::string_view id);
  bool touch_tray_icon(const TrayIconEvent& event);

 private:
  using Item = std::variant<std::function<void()>, ExitRequest>;

  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Item> queue_;
  std::vector<Event> events_;
  std::vector<int> exit_codes_;
  std::map<std::string, Window, std::less<>> windows_;
  std::function<void(std::string_view)> window_closed_;
  std::vector<TrayMenuEntry> tray_menu_;
  std::string tray_tooltip_;
  std::vector<std::uint8_t> tray_icon_pixels_;
  std::uint32_t tray_icon_size_ = 0;
  bool tray_shows_app_icon_ = false;
  bool has_app_icon_ = true;
  bool refuse_windows_ = false;
  std::optional<TrayMenuRefusal> tray_menu_refusal_;
  std::optional<std::string> tray_tooltip_refusal_;
  std::function<void(std::string_view)> tray_menu_handler_;
  std::function<void(const TrayIconEvent&)> tray_icon_handler_;
};

}  // namespace sprelo
