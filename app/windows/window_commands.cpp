#include "app/windows/window_commands.h"

namespace sprelo {

void add_window_commands(CommandTable& table, WebShell& shell, ManualSources sources) {
  table.add(command<>("open_manual", CommandKind::Async, {}, [&shell, sources = std::move(sources)] {
    // Windows are the main thread's; the answer does not wait for them.
    shell.run_on_main_thread([&shell, sources] { open_manual_window(shell, sources); });
    return IpcOutcome(std::string(JSON_NULL));
  }));
}

}  // namespace sprelo
