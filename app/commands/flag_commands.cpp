/*
 * Arms and disarms the three one-shot routes by swapping flags in armed_routes(), and hooks the
 * shell's window-closed handler so that closing the main window clears all three.
 */
#include "app/commands/flag_commands.h"

#include "core/store/runtime_services.h"
#include "winshell/hook_thread.h"

namespace sprelo {

void arm_self_test(bool on) { armed_routes().self_test.exchange(on); }
void arm_try_it(bool on) { armed_routes().try_it.exchange(on); }
void arm_hotkey_test(bool on) { armed_routes().hotkey_test.exchange(on); }

void disarm_routes() {
  arm_hotkey_test(false);
  arm_self_test(false);
  arm_try_it(false);
}

void disarm_routes_when_main_window_closes(WebShell& shell) {
  shell.set_window_closed_handler([](std::string_view label) {
    if (label == MAIN_WINDOW) disarm_routes();
  });
}

void page_key_edge(std::uint32_t vk, bool down) { post_synthetic_key(vk, down); }

}  // namespace sprelo
