#pragma once
// The command by which the settings page opens the user manual.

#include "app/ipc/invoke_handler.h"
#include "app/windows/windows.h"

namespace sprelo {

// "open_manual" (async, no arguments): opens or raises the manual on the
// main thread and answers null; it has no failure of its own.
void add_window_commands(CommandTable& table, WebShell& shell, ManualSources sources);

}  // namespace sprelo
