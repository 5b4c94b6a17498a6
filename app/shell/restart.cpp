#include "app/shell/restart.h"

#include <array>
#include <chrono>
#include <format>
#include <variant>

#include "core/base/clock.h"
#include "core/os/os.h"
#include "core/store/history.h"

namespace sprelo {
namespace {

// Takes the single-instance mutex back after a failed start, without waiting:
// nobody else should hold it, and the main thread must not block.
void take_instance_back(const RestartServices& services) {
  const InstanceLock lock =
      single_instance_lock(services.system, SINGLE_INSTANCE_MUTEX_NAME, std::chrono::milliseconds(0), sleep_on_this_thread);
  if (const auto* acquired = std::get_if<InstanceAcquired>(&lock)) {
    services.slots.instance_mutex() = acquired->handle;
  } else {
    services.errors << "[restart] another copy took the single-instance mutex meanwhile; this one runs without it\n";
  }
}

}  // namespace

std::filesystem::path windows_explorer_path() {
  const std::optional<std::filesystem::path> root = environment_path("SystemRoot");
  return (root && !root->empty() ? *root : std::filesystem::path("C:\\Windows")) / "explorer.exe";
}

void restart_app(WebShell& app, const RestartServices& services) {
  // The new copy reads history.json as it finds it: what this copy owes the
  // file is tried before it starts.
  (void)finish_owed_history_changes();
  release_single_instance(services.system, services.slots.instance_mutex());

  bool started = false;
  if (services.package_family) {
    const std::array<std::string, 1> argument{std::format("shell:AppsFolder\\{}!Sprelo", *services.package_family)};
    // Explorer hands the start on to the shell, so it may run inside a job
    // that forbids breaking away, for as long as it takes to hand on.
    if (const auto child = spawn_handing_on(services.system, services.explorer, argument); child) {
      started = true;
    } else {
      services.errors << std::format("[restart] relaunch via {} failed, staying up: {}\n", argument[0], child.error());
    }
  } else if (!services.own_executable) {
    services.errors << "[restart] cannot find my own executable, staying up: the system did not tell its path\n";
  } else if (const auto child = spawn_breakaway(services.system, *services.own_executable, {}); child) {
    started = true;
  } else {
    services.errors << std::format("[restart] breakaway relaunch failed, staying up: {}\n", child.error());
  }

  if (started) {
    app.exit(0);
  } else {
    take_instance_back(services);
  }
}

}  // namespace sprelo
