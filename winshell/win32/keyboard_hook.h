#pragma once
// The Windows keyboard hook for a given module: the module handle that
// SetWindowsHookExW is given. The program uses its own executable's
// (system_keyboard_hook); tests give a handle that is no module at all to see
// the install fail.

#include <windows.h>

#include <memory>

#include "winshell/keyboard_hook.h"

namespace sprelo {

std::shared_ptr<KeyboardHook> keyboard_hook_for_module(HINSTANCE module);

}  // namespace sprelo
