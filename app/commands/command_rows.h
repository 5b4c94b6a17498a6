#pragma once
// The command table's rows for the store, log and flag commands, the
// own-endpoint commands, the self-test and sample commands and the voice-note
// command, over the services the program (or a test) hands in; the
// services must outlive the table.

#include <filesystem>
#include <functional>

#include "app/ipc/invoke_handler.h"
#include "core/models/environment.h"
#include "winshell/credentials.h"
#include "winshell/system.h"

namespace sprelo {

struct CommandServices {
  std::filesystem::path data_dir;
  CredentialStore& credentials;
  System& system;
  // The hotkey-live flag that the tray keeps.
  std::function<bool()> hotkey_live;
  // The model manager's view of this machine and its folders, read per call.
  std::function<ModelEnvironment()> model_environment;
};

void add_command_rows(CommandTable& table, const CommandServices& services);

}  // namespace sprelo
