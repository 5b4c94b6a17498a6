/*
 * Fills one command table for a running program by handing each group of commands the services it
 * needs: the shell, settings and model commands, the command rows, the window commands and the
 * rating commands. Every service is borrowed, so it must outlive the table.
 */
#include "app/program/program_commands.h"

#include "app/commands/command_rows.h"
#include "app/ipc/shell_commands.h"
#include "app/rating/rating_commands.h"
#include "app/windows/window_commands.h"
#include "core/models/download.h"
#include "core/store/data_dir.h"
#include "core/store/unix_time.h"

namespace sprelo {

void add_program_commands(CommandTable& table, const ProgramCommandServices& services) {
  // The shell is the caller's and outlives the table: the events need no owner.
  const std::shared_ptr<EventSink> windows(std::shared_ptr<EventSink>(), &services.shell);
  add_shell_commands(table, {services.model_environment, services.system, services.apply_settings,
                             services.restart_app, windows, DownloadEnvironment{}});
  add_command_rows(table, {services.data_dir, services.credentials, services.system, services.hotkey_live,
                           services.model_environment});
  add_window_commands(table, services.shell, {.asset_exists = services.asset_exists, .data_dir = services.data_dir});
  // The package version and the Store product id are read once, when the table is built, and kept
  // by the rating commands.
  add_rating_commands(table, services.shell,
                      {.data_dir = services.data_dir,
                       .package_version = package_version(),
                       .store = services.store,
                       .now_secs = unix_now_secs},
                      store_product_id());
}

}  // namespace sprelo
