#pragma once
// The desktop of the Linux build: it reports whatever it is told (the window
// in front, its process and executable, the focused control, integrity
// levels, and a UI Automation of the caller's making), so the decisions above
// the seam run without Windows. Out of the box nothing is in front, nothing
// has the focus, no integrity level can be read and UI Automation is
// unavailable.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "winshell/desktop.h"

namespace sprelo {

class StandinDesktop final : public Desktop {
 public:
  StandinDesktop();

  WindowHandle foreground_window() override { return foreground; }
  std::uint32_t window_process_id(WindowHandle window) override;
  std::optional<std::string> process_image_path(std::uint32_t process_id) override;
  std::optional<FocusedControl> focused_control() override { return focus; }
  std::unique_ptr<FocusAutomation> open_focus_automation() override;
  std::uint32_t own_process_id() override { return own_process; }
  std::optional<std::uint32_t> process_integrity_level(std::uint32_t process_id) override;

  WindowHandle foreground = NO_WINDOW;
  std::uint32_t foreground_process = 0;
  // Executable paths by process id; a process missing here cannot be opened.
  std::map<std::uint32_t, std::string> image_paths;
  std::optional<FocusedControl> focus;
  std::uint32_t own_process;  // this process's id unless told otherwise
  // Integrity levels by process id; a process missing here cannot be read.
  std::map<std::uint32_t, std::uint32_t> integrity_levels;
  // Makes UI Automation on the worker thread; unset, it is unavailable. Set
  // before the first question: the worker reads it from its own thread.
  std::function<std::unique_ptr<FocusAutomation>()> automation;
};

}  // namespace sprelo
