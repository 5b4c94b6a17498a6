#include "winshell/foreground.h"

#include <algorithm>
#include <array>

#include "core/text/ascii.h"

namespace sprelo {
namespace {

constexpr std::string_view NOTEPAD_EXE = "notepad.exe";
constexpr std::array<std::string_view, 4> CODE_EDITOR_EXES = {"code.exe", "cursor.exe", "vscodium.exe",
                                                              "Code - Insiders.exe"};

}  // namespace

ForegroundInfo foreground_snapshot(Desktop& desktop) {
  ForegroundInfo info;
  info.window = desktop.foreground_window();
  info.process_id = desktop.window_process_id(info.window);
  if (const auto path = desktop.process_image_path(info.process_id)) info.exe_name = file_name_of(*path);
  return info;
}

std::string_view file_name_of(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool is_own_process(const ForegroundInfo& target, Desktop& desktop) {
  return target.process_id == desktop.own_process_id();
}

bool runs_above_us(const ForegroundInfo& target, Desktop& desktop) {
  if (target.process_id == 0) return false;
  const auto target_level = desktop.process_integrity_level(target.process_id);
  const auto own_level = desktop.process_integrity_level(desktop.own_process_id());
  return target_level && own_level && *target_level > *own_level;
}

bool is_notepad_exe(const ForegroundInfo& target) { return equals_ignoring_ascii_case(target.exe_name, NOTEPAD_EXE); }

bool is_code_editor_exe(const ForegroundInfo& target) {
  return std::ranges::any_of(CODE_EDITOR_EXES,
                             [&](std::string_view name) { return equals_ignoring_ascii_case(target.exe_name, name); });
}

}  // namespace sprelo
