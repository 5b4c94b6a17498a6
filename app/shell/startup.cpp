#include "app/shell/startup.h"

#include <format>
#include <optional>
#include <utility>
#include <variant>

#include "app/shell/stack_thread.h"
#include "core/i18n/strings.h"
#include "core/os/os.h"
#include "core/speech/stt.h"
#include "core/store/history.h"
#include "core/store/settings_file.h"
#include "core/store/settings_json.h"

namespace sprelo {
namespace {

// The interface language from the settings file as it is, without writing
// anything: a missing or unreadable file leaves Windows to decide.
void choose_ui_language(const std::filesystem::path& data_dir, System& system) {
  Settings settings = default_settings();
  if (const auto text = read_file(settings_path(data_dir))) {
    if (auto parsed = parse_settings_json(*text)) settings = std::move(*parsed);
  }
  set_ui_language(settings.ui_language, preferred_ui_languages(system));
}

// The configuration built on its own thread with a large stack; a thread
// that cannot be created, or a build that fails, is told on `errors`.
std::optional<RunShell> build_on_large_stack(const BuildConfiguration& build, std::ostream& errors) {
  std::expected<RunShell, std::string> built = std::unexpected(std::string("nothing was built"));
  const auto ran = run_on_thread_with_stack(CONFIGURATION_STACK_BYTES, [&] {
    try {
      built = build();
    } catch (const std::exception& error) {
      built = std::unexpected(std::string(error.what()));
    }
  });
  if (!ran) {
    errors << std::format("unable to create thread with 8MiB stack: {}\n", ran.error());
    return std::nullopt;
  }
  if (!built) {
    errors << std::format("the generated configuration failed during its creation: {}\n", built.error());
    return std::nullopt;
  }
  return std::move(*built);
}

}  // namespace

bool on_run_event(const ExitRequest& request) { return request.code.has_value(); }

int run_app(const StartupServices& services, IpcHandler handler, SetupHook setup) {
  choose_ui_language(services.data_dir, services.system);

  if (!services.cpu_has_avx2()) {
    services.dialogs.tell(STARTUP_CAPTION,
                          translate("dialog.cpu_unsupported",
                                    "Sprelo cannot run on this PC.\n\nIts speech engine requires a CPU with AVX2 "
                                    "support, which this processor does not have. This is a hardware limit, not "
                                    "something Sprelo's settings can work around."),
                          Dialogs::Icon::Error);
    return 0;
  }

  const InstanceLock lock = single_instance_lock(services.system, SINGLE_INSTANCE_MUTEX_NAME,
                                                 SINGLE_INSTANCE_WAIT_BUDGET, services.sleep);
  if (std::holds_alternative<AlreadyRunning>(lock)) {
    services.dialogs.tell(STARTUP_CAPTION,
                          translate("dialog.already_running.windows",
                                    "Sprelo is already running.\n\nIts icon is in the notification area beside the "
                                    "clock, possibly under the ^ arrow. Right-click it for settings, or press your "
                                    "hotkey to dictate."),
                          Dialogs::Icon::Information);
    return 0;
  }
  services.slots.instance_mutex() = std::get<InstanceAcquired>(lock).handle;

  // The guard's outcome never stops the start; the runtime logs its line.
  services.slots.set_job_guard_status(job_guard_status_text(install_job_guard(services.system)));
  set_vulkan_present(probe_vulkan(services.system));

  const std::optional<RunShell> shell = build_on_large_stack(services.build_configuration, services.errors);
  if (!shell) return EXIT_FATAL;
  const std::expected<int, std::string> ended = (*shell)(std::move(handler), std::move(setup), on_run_event);
  // The process ends with the shell's loop (Quit, a restart) while the
  // runtime's loop still runs: what history.json is owed is tried first.
  (void)finish_owed_history_changes();
  if (!ended) {
    services.errors << std::format("error while building the Sprelo UI: {}\n", ended.error());
    return EXIT_FATAL;
  }
  return *ended;
}

}  // namespace sprelo
