#pragma once
// The web-view application shell as the program's commands, tray and runtime
// see it: events to the pages, work handed to the main thread, the exit
// request, the windows known by label and the notification-area icon. The
// Win32 shell hosts WebView2 windows and a Shell_NotifyIcon icon; the
// stand-in records every call so the decisions above it run on Linux.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/event_sink.h"
#include "winshell/window_handle.h"

namespace sprelo {

// The labels of the program's two windows.
inline constexpr std::string_view MAIN_WINDOW = "main";
inline constexpr std::string_view MANUAL_WINDOW = "manual";

// What a new window is built from. Sizes are logical pixels of the web view's
// inner area.
struct WindowSpec {
  std::string label;
  std::string page;   // an asset name, e.g. "index.html"
  std::string title;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t min_width = 0;
  std::uint32_t min_height = 0;
  bool centred = false;
  std::optional<std::string> startup_script;  // runs at the start of every page load

  bool operator==(const WindowSpec&) const = default;
};

// One entry of the tray menu.
struct TrayMenuEntry {
  enum class Kind { Information, Action, Check, Separator };
  Kind kind = Kind::Separator;
  std::string id;
  std::string text;
  bool checked = false;

  bool operator==(const TrayMenuEntry&) const = default;
};

// Why the tray menu was not replaced: the shell refused an entry while
// building it, or the icon did not take the menu it built.
struct TrayMenuRefusal {
  enum class Stage { Build, Set };
  Stage stage = Stage::Build;
  std::string error;

  bool operator==(const TrayMenuRefusal&) const = default;
};

// A pointer event on the tray icon: which button (none for the pointer
// entering, moving or leaving) and what happened.
struct TrayIconEvent {
  enum class Button { None, Left, Right, Middle };
  enum class Action { Press, Release, DoubleClick, Enter, Move, Leave };
  Button button = Button::None;
  Action action = Action::Move;

  bool operator==(const TrayIconEvent&) const = default;
};

// One command call from a page: the command's name, its arguments as the
// page's JSON object, and the label of the calling window.
struct IpcCall {
  std::string command;
  std::string args_json;
  std::string window;
};

// Answers a call exactly once: ok with a JSON value's text, or not ok with
// an error text that the page receives as a string.
using IpcResolver = std::function<void(bool ok, std::string json_or_error)>;

// Takes a call and gives whether it knew the command; for an unknown one it
// drops the call and the shell rejects it with "Command {} not found".
using IpcHandler = std::function<bool(IpcCall call, IpcResolver resolve)>;

class WebShell : public EventSink {
 public:
  // emit (from EventSink) sends an event to every open window.

  // Runs `task` on the main thread, after the call that is running there
  // now; safe to call from any thread.
  virtual void run_on_main_thread(std::function<void()> task) = 0;

  // Asks the event loop to end; the process exits with `code`.
  virtual void exit(int code) = 0;

  // --- Windows, found by label ---
  virtual bool has_window(std::string_view label) = 0;
  // Builds a window; gives false when it could not be built.
  virtual bool build_window(const WindowSpec& spec) = 0;
  // Unminimises, shows and focuses a window; gives false when there is none.
  virtual bool raise_window(std::string_view label) = 0;
  // The address the window shows now, or none.
  virtual std::optional<std::string> window_address(std::string_view label) = 0;
  virtual bool navigate_window(std::string_view label, std::string_view address) = 0;
  virtual bool set_window_title(std::string_view label, std::string_view title) = 0;
  virtual bool run_window_script(std::string_view label, std::string_view script) = 0;
  // Called on the main thread whenever a window closes or its web view's
  // process fails, with the window's label.
  virtual void set_window_closed_handler(std::function<void(std::string_view label)> handler) = 0;
  // The native handle of a window, for system dialogs tied to it; none when
  // there is no such window or the shell cannot give its handle. Safe to
  // call from any thread.
  virtual std::optional<WindowHandle> native_window(std::string_view label) = 0;

  // --- The notification-area icon ---
  // Replaces the tray menu whole; gives why when it did not, and then
  // changes nothing.
  virtual std::optional<TrayMenuRefusal> set_tray_menu(std::span<const TrayMenuEntry> entries) = 0;
  // Gives the shell's error text when the icon did not take the tooltip.
  virtual std::optional<std::string> set_tray_tooltip(std::string_view text) = 0;
  // n x n pixels of red, green, blue and straight alpha.
  virtual void set_tray_icon(std::span<const std::uint8_t> rgba, std::uint32_t n) = 0;
  // The program's own application icon as the tray image, for when no image
  // can be drawn; false when the program carries none.
  virtual bool set_tray_app_icon() = 0;
  // Where the icon's menu choices (by entry id) and pointer events go; both
  // are called on the main thread.
  virtual void set_tray_handlers(std::function<void(std::string_view id)> on_menu,
                                 std::function<void(const TrayIconEvent&)> on_icon) = 0;
};

// --- The shell's life, as the program takes part in it ---

// Called once on the main thread when the shell is ready, with the
// application; an error stops the process with the error's text.
using SetupHook = std::function<std::expected<void, std::string>(WebShell& app)>;

// The event loop is about to end: with the code of an exit the program asked
// for, or without one when the last window has closed.
struct ExitRequest {
  std::optional<int> code;
};

// Called on the main thread for each exit request; true lets the loop end.
using RunEventHandler = std::function<bool(const ExitRequest& request)>;

}  // namespace sprelo
