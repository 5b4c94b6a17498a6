#pragma once
// The program's whole command table, as the settings window calls it: the
// status, settings and model commands, the store, log and flag commands, the
// own endpoints, the self-test, samples and voice notes, the manual window
// and the rating prompt, over the services of one running program. The
// Windows program builds it; a test host can build the same table over
// stand-ins.

#include <filesystem>
#include <functional>
#include <memory>

#include "app/ipc/invoke_handler.h"
#include "app/windows/windows.h"
#include "core/models/apply_settings.h"
#include "core/models/environment.h"
#include "winshell/credentials.h"
#include "winshell/store_rating.h"
#include "winshell/system.h"
#include "winshell/web_shell.h"

namespace sprelo {

// Everything is the caller's and outlives the table.
struct ProgramCommandServices {
  std::filesystem::path data_dir;
  // The model manager's view of this machine and its folders, read per call.
  std::function<ModelEnvironment()> model_environment;
  System& system;
  CredentialStore& credentials;
  ApplySettings apply_settings;
  std::function<void()> restart_app;
  WebShell& shell;  // the windows, and the events of a download
  AssetLookup asset_exists;  // the manual's pages
  StoreRating& store;
  std::function<bool()> hotkey_live;
};

// Adds every command of the program to the table.
void add_program_commands(CommandTable& table, const ProgramCommandServices& services);

}  // namespace sprelo
