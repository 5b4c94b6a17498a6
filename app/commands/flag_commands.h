#pragma once
// The settings page's switches for the next dictation and the hotkey: the
// three one-shot routes it arms while a card or first-run step waits for a
// dictation, the key edges it sees itself while its own window has the
// focus, and the answers about operating-system permissions, which on
// Windows are never asked for.

#include <cstdint>
#include <string_view>

#include "winshell/web_shell.h"

namespace sprelo {

// Each stores `on` in its flag of armed_routes().
void arm_self_test(bool on);
void arm_try_it(bool on);
void arm_hotkey_test(bool on);

// Clears all three routes.
void disarm_routes();

// Clears all three routes whenever the "main" window closes or its web view
// fails: the page that armed them can no longer turn them off, and a route
// left armed would send the next dictation to a card nobody sees, or make
// every hotkey press a test. Replaces the shell's window-closed handler.
void disarm_routes_when_main_window_closes(WebShell& shell);

// Hands the page's key edge to the hook thread; nothing happens while none runs.
void page_key_edge(std::uint32_t vk, bool down);

// The permissions a platform with permission prompts would ask for.
struct MacPermissions {
  bool applies = false;
  std::string_view microphone;
  bool input_monitoring = false;
  bool accessibility = false;

  bool operator==(const MacPermissions&) const = default;
};

// On Windows nothing is asked: applies false, everything granted.
inline constexpr MacPermissions WINDOWS_PERMISSIONS{
    .applies = false, .microphone = "granted", .input_monitoring = true, .accessibility = true};

// What asking for a permission answers on Windows, always a failure.
inline constexpr std::string_view MAC_ONLY = "macOS only";

}  // namespace sprelo
