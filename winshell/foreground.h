#pragma once
// Which application is in front when dictated text is about to be delivered,
// and the tests that read that snapshot: the program's own window, a target
// that runs above our integrity level, one that only takes pasted text, and a
// code editor (where right-to-left text is left unwrapped).

#include <cstdint>
#include <string>
#include <string_view>

#include "winshell/desktop.h"
#include "winshell/window_handle.h"

namespace sprelo {

struct ForegroundInfo {
  WindowHandle window = NO_WINDOW;
  std::uint32_t process_id = 0;  // 0 when there is no window
  std::string exe_name;          // the executable's file name; empty when unknown

  bool operator==(const ForegroundInfo&) const = default;
};

// The foreground window, its process and the file name of its executable.
ForegroundInfo foreground_snapshot(Desktop& desktop);

// The part of a path after its last backslash or slash; the whole text when it has neither.
std::string_view file_name_of(std::string_view path);

// The program's own window is in front.
bool is_own_process(const ForegroundInfo& target, Desktop& desktop);

// The target's process runs at a higher integrity level than ours (an
// elevated window while we are not): Windows drops our synthetic input there,
// even when sending it reports success. False when either level is unknown.
bool runs_above_us(const ForegroundInfo& target, Desktop& desktop);

// Targets named by their executable, compared whole with ASCII case folding:
// Notepad takes pasted text only; code editors get right-to-left text as is.
bool is_notepad_exe(const ForegroundInfo& target);
bool is_code_editor_exe(const ForegroundInfo& target);

}  // namespace sprelo
