#pragma once
// The runtime window as the hotkey machine's target: its start and stop
// requests and its edge reports are posted to the window, without waiting.

#include <windows.h>

#include "winshell/hotkey_edge.h"

namespace sprelo {

class HotkeyWindowTarget final : public HotkeyTarget {
 public:
  explicit HotkeyWindowTarget(HWND window) : window_(window) {}
  // MSG_HOTKEY_STATE with wParam 1 to start, 0 to stop; a refused post is dropped.
  void post_hotkey_state(bool start) override;
  // MSG_HOTKEY_EDGE_REPORT with the flag word and the sequence number.
  void post_edge_report(std::uint64_t flags, std::uint64_t seq) override;

 private:
  const HWND window_;
};

}  // namespace sprelo
