#pragma once
// The seam to the facts of the desktop that decide where dictated text may
// go: the foreground window and its process, the control with the keyboard
// focus, UI Automation's view of that control, the program's own process and
// the integrity levels that decide whether Windows lets our input through.
// On Windows the Win32 and UI Automation calls; elsewhere a stand-in.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "winshell/window_handle.h"

namespace sprelo {

// Integrity levels as the system numbers them: a process runs at medium for
// a signed-in user, at high when elevated ("run as administrator").
inline constexpr std::uint32_t MEDIUM_INTEGRITY = 0x2000;
inline constexpr std::uint32_t HIGH_INTEGRITY = 0x3000;

// The window that has the keyboard focus in the foreground thread.
struct FocusedControl {
  std::optional<std::string> class_name;  // none when it cannot be read
  std::uint32_t style = 0;                // the window style bits; 0 when unread
};

// UI Automation, held by the one thread that asks it (it lives in that
// thread's multi-threaded COM apartment). Destroying it releases the
// automation object and leaves the apartment.
class FocusAutomation {
 public:
  virtual ~FocusAutomation() = default;
  // Whether the element with the keyboard focus is a password field; nothing
  // when there is no focused element or its property cannot be read. May
  // block for as long as the target application takes to answer.
  virtual std::optional<bool> focused_is_password() = 0;
};

// Every operation may be called from any thread.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // The foreground window, NO_WINDOW when there is none.
  virtual WindowHandle foreground_window() = 0;
  // The process that owns the window; 0 for NO_WINDOW or when it cannot be told.
  virtual std::uint32_t window_process_id(WindowHandle window) = 0;
  // The full path of the process's executable (invalid UTF-16 read as U+FFFD);
  // nothing when the process cannot be opened or its path read.
  virtual std::optional<std::string> process_image_path(std::uint32_t process_id) = 0;
  // The focus window of the foreground thread; nothing when there is none.
  virtual std::optional<FocusedControl> focused_control() = 0;
  // Joins the calling thread to a multi-threaded apartment and creates UI
  // Automation there; nothing when either fails.
  virtual std::unique_ptr<FocusAutomation> open_focus_automation() = 0;
  // The id of the program's own process.
  virtual std::uint32_t own_process_id() = 0;
  // The integrity level of the process: the last sub-authority of its
  // token's mandatory label (MEDIUM_INTEGRITY, HIGH_INTEGRITY, ...); nothing
  // when the process, its token or its label cannot be read.
  virtual std::optional<std::uint32_t> process_integrity_level(std::uint32_t process_id) = 0;
};

// The desktop of the system the program runs on.
std::unique_ptr<Desktop> system_desktop();

}  // namespace sprelo
