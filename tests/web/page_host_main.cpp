// The program's pages on 127.0.0.1 for the page tests (and for looking at
// them in a browser): serves the embedded pages with the program's command
// handler over the data directory given as the only argument, message boxes
// and desktop services standing in for Windows. Prints "origin {url}" once
// serving, "call {command}" for each call the handler takes and "stream" for
// each page that opens its event stream; each line "emit {event} {json}" on
// the standard input is sent to the pages. Ends when the input ends.

#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "app/ipc/invoke_handler.h"
#include "app/ipc/shell_commands.h"
#include "app/ipc/task_runtime.h"
#include "app/settings/apply_settings.h"
#include "app/shell/app_slots.h"
#include "app/web/app_config.h"
#include "app/web/serving.h"
#include "core/models/environment.h"
#include "winshell/standin/page_host.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/standin/scripted_system.h"

namespace {

std::mutex output;

void say(const std::string& line) {
  std::lock_guard lock(output);
  std::cout << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sprelo;
  if (argc != 2) {
    std::cerr << "usage: page_host DATA_DIR\n";
    return 2;
  }
  const std::filesystem::path data_dir = argv[1];

  ScriptedSystem system;
  ScriptedDialogs dialogs;
  TaskRuntime tasks;
  IpcHandler commands;
  const AppContext context = build_app_context(embedded_assets());
  const auto host = std::make_shared<PageHost>(
      web_content(context),
      [&commands](IpcCall call, IpcResolver resolve) {
        say("call " + call.command);
        return commands(std::move(call), std::move(resolve));
      },
      [] { say("stream"); });

  SettingsApplier applier({data_dir, dialogs, system, app_slots(), nullptr, nullptr});
  auto table = std::make_shared<CommandTable>();
  add_shell_commands(*table, {[data_dir] {
                                ModelEnvironment environment = current_model_environment();
                                environment.data_dir = data_dir;
                                return environment;
                              },
                              system, applier.as_seam(), [] {},
                              // Not an owner: the host ends before the commands do.
                              std::shared_ptr<EventSink>(std::shared_ptr<EventSink>(), host.get()),
                              DownloadEnvironment{}});
  commands = invoke_handler(table, tasks);
  say("origin " + host->origin());

  for (std::string line; std::getline(std::cin, line);) {
    if (!line.starts_with("emit ")) continue;
    const std::size_t space = line.find(' ', 5);
    host->emit(line.substr(5, space - 5), space == std::string::npos ? "null" : line.substr(space + 1));
  }
  return 0;
}
