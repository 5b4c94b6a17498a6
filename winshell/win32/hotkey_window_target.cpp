#include "winshell/win32/hotkey_window_target.h"

#include "core/store/runtime_services.h"

namespace sprelo {

void HotkeyWindowTarget::post_hotkey_state(bool start) { PostMessageW(window_, MSG_HOTKEY_STATE, start ? 1 : 0, 0); }

void HotkeyWindowTarget::post_edge_report(std::uint64_t flags, std::uint64_t seq) {
  PostMessageW(window_, MSG_HOTKEY_EDGE_REPORT, static_cast<WPARAM>(flags), static_cast<LPARAM>(seq));
}

}  // namespace sprelo
