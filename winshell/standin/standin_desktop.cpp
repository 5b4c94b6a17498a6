#include "winshell/standin/standin_desktop.h"

#include <unistd.h>

namespace sprelo {

StandinDesktop::StandinDesktop() : own_process(static_cast<std::uint32_t>(::getpid())) {}

std::uint32_t StandinDesktop::window_process_id(WindowHandle window) {
  return window != NO_WINDOW && window == foreground ? foreground_process : 0;
}

std::optional<std::string> StandinDesktop::process_image_path(std::uint32_t process_id) {
  const auto found = image_paths.find(process_id);
  if (found == image_paths.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint32_t> StandinDesktop::process_integrity_level(std::uint32_t process_id) {
  const auto found = integrity_levels.find(process_id);
  if (found == integrity_levels.end()) return std::nullopt;
  return found->second;
}

std::unique_ptr<FocusAutomation> StandinDesktop::open_focus_automation() {
  return automation ? automation() : nullptr;
}

}  // namespace sprelo
