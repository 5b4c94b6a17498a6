#include "app/shell/startup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "app/shell/restart.h"
#include "app/shell/setup.h"
#include "core/i18n/strings.h"
#include "core/speech/stt.h"
#include "core/store/data_dir.h"
#include "core/store/diagnostic_log.h"
#include "core/store/history.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "tests/support/environment.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/history_texts.h"
#include "tests/support/log_lines.h"
#include "tests/support/store_faults.h"
#include "winshell/standin/recording_web_shell.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/standin/scripted_system.h"

namespace sprelo {
namespace {

using testing::TempDir;

// The exact English text a second copy shows; dialogs.shown() compares it in full.
constexpr std::string_view ALREADY_RUNNING =
    "Sprelo is already running.\n\nIts icon is in the notification area beside the clock, possibly under the ^ "
    "arrow. Right-click it for settings, or press your hotkey to dictate.";
// Shown with the Error icon when the AVX2 probe returns false.
constexpr std::string_view NO_AVX2 =
    "Sprelo cannot run on this PC.\n\nIts speech engine requires a CPU with AVX2 support, which this processor does "
    "not have. This is a hardware limit, not something Sprelo's settings can work around.";

TEST(RunApp, ChecksInOrderThenRunsTheShellUntilAnExitWithACode) {
  struct Case {
    std::string name;
    bool avx2 = true;
    bool other_copy = false;
    std::string settings_file;  // written as "settings.json" when not empty
    // An error here makes the configuration factory fail before any RunShell exists, so the shell
    // never runs.
    std::expected<void, std::string> configuration;
    // What the set-up hook returns from inside the running shell.
    std::expected<void, std::string> setup;
    // EXIT_FATAL for both failure cases; otherwise the code Quit passes, 0.
    int exit_code = 0;
    // The one box expected, or none; a case never expects two.
    std::optional<ScriptedDialogs::Shown> message;
    std::string errors;
    bool shell_ran = false;
    bool vulkan_loader = false;  // the machine has one
  };
  // Every box the startup shows is a Message captioned "Sprelo"; only the text and icon differ.
  const auto box = [](std::string_view text, Dialogs::Icon icon) {
    return ScriptedDialogs::Shown{ScriptedDialogs::Kind::Message, "Sprelo", std::string(text), icon};
  };
  // Order shows in the outcomes: "no AVX2, even with another copy" has both conditions but shows
  // only the AVX2 box, so the CPU check comes first. "set-up fails" still has shell_ran true,
  // because the hook runs inside the shell.
  const Case cases[] = {
      {"starts and ends with Quit's code", true, false, "", {}, {}, 0, std::nullopt, "", true},
      {"a second copy is told and ends", true, true, "", {}, {}, 0,
       box(ALREADY_RUNNING, Dialogs::Icon::Information), "", false},
      {"no AVX2, even with another copy", false, true, "", {}, {}, 0, box(NO_AVX2, Dialogs::Icon::Error), "", false},
      {"the boxes speak the stored language", true, true, R"({"ui_language":"es"})", {}, {}, 0,
       box("Sprelo ya se está ejecutando.\n\nSu icono está en el área de notificación junto al reloj, quizá bajo la "
           "flecha ^. Haz clic derecho en él para abrir la configuración o pulsa tu tecla de acceso rápido para dictar.",
           Dialogs::Icon::Information),
       "", false},
      {"an unreadable settings file starts with defaults", true, false, "{ not json", {}, {}, 0, std::nullopt, "",
       true},
      {"the configuration fails", true, false, "", std::unexpected(std::string("no assets")), {}, EXIT_FATAL,
       std::nullopt, "the generated configuration failed during its creation: no assets\n", false},
      {"set-up fails", true, false, "", {}, std::unexpected(std::string("no tray")), EXIT_FATAL, std::nullopt,
       "error while building the Sprelo UI: no tray\n", true},
      {"a Vulkan loader is noted", true, false, "", {}, {}, 0, std::nullopt, "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from the English table, so the Spanish case sets its language only through
    // the stored settings.
    install_ui_table("en", {});
    const TempDir home;
    if (!c.settings_file.empty()) testing::write_file_bytes(home.path() / "settings.json", c.settings_file);
    ScriptedSystem system;
    // A mutex already created under this name stands for a copy that is running.
    if (c.other_copy) system.create_named_mutex(SINGLE_INSTANCE_MUTEX_NAME);
    if (c.vulkan_loader) system.install_vulkan_loader();
    // vulkan_present is process-wide state; clearing it means the check below sees only what
    // run_app set.
    set_vulkan_present(false);  // as at process start
    ScriptedDialogs dialogs;
    AppSlots slots;
    std::ostringstream errors;
    RecordingWebShell shell;
    bool shell_ran = false;
    // Positional: data directory, system, dialogs, slots, AVX2 probe, a sleep that returns at once
    // so no case waits, the configuration factory and the error stream.
    const StartupServices services{
        home.path(), system, dialogs, slots, [&] { return c.avx2; }, [](std::chrono::milliseconds) {},
        [&]() -> std::expected<RunShell, std::string> {
          // The error text comes back through run_app prefixed, as "the generated configuration
          // failed during its creation: no assets".
          if (!c.configuration) return std::unexpected(c.configuration.error());
          // Stands in for the real shell: it records that it ran, calls the set-up hook, then
          // closes the last window and quits.
          return [&](IpcHandler, SetupHook setup, RunEventHandler on_run_event) -> std::expected<int, std::string> {
            shell_ran = true;
            // A set-up error leaves before the loop, so no exit code is recorded and run_app
            // reports EXIT_FATAL.
            if (auto ready = setup(shell); !ready) return std::unexpected(ready.error());
            shell.close_last_window();  // prevented: the program stays in the tray
            shell.exit(0);              // Quit
            // The window close yields an exit request without a code, which on_run_event does not
            // accept, so only exit(0) ends the loop and 0 comes back.
            return shell.run_event_loop(on_run_event);
          };
        },
        errors};

    // The set-up hook returns the case's result, ignoring the shell it is given.
    const int code = run_app(services, IpcHandler{}, [&](WebShell&) { return c.setup; });

    EXPECT_EQ(code, c.exit_code);
    std::vector<ScriptedDialogs::Shown> shown;
    if (c.message) shown.push_back(*c.message);
    EXPECT_EQ(dialogs.shown(), shown);
    EXPECT_EQ(errors.str(), c.errors);
    EXPECT_EQ(shell_ran, c.shell_ran);
    // The mutex and the job guard are taken once both checks pass, before configuration and
    // set-up, so the two failing cases still expect them.
    const bool started = c.avx2 && !c.other_copy;
    EXPECT_EQ(slots.instance_mutex() != SystemHandle::None, started);
    EXPECT_EQ(slots.job_guard_status(),
              started ? std::optional<std::string>("job: kill-on-close guard installed") : std::nullopt);
    // True only where the scripted machine has a loader, because the flag was cleared above.
    EXPECT_EQ(vulkan_present(), c.vulkan_loader);
  }
}

// Only a request carrying a code ends the loop; a request without one keeps the program running.
TEST(OnRunEvent, OnlyAnExitWithACodeEndsTheLoop) {
  EXPECT_TRUE(on_run_event(ExitRequest{0}));
  EXPECT_TRUE(on_run_event(ExitRequest{3}));
  EXPECT_FALSE(on_run_event(ExitRequest{std::nullopt}));
}

// LOCALAPPDATA points into a temporary directory, so data_dir() resolves beneath it and starts
// empty.
TEST(SetupApp, BringsUpTheTrayLogsTheMomentAndStartsTheRuntime) {
  const TempDir temp;
  const testing::EnvironmentValue local_app_data("LOCALAPPDATA", temp.path().string().c_str());
  const std::filesystem::path home = data_dir();
  AppSlots slots;
  RecordingWebShell app;
  std::optional<Settings> tray_settings;
  std::optional<std::pair<PillShows, std::int32_t>> pill;
  std::atomic<WebShell*> runtime_app{nullptr};
  // Positional: home, slots, the pill callback, an unused slot, the tray builder, another unused
  // slot and the runtime starter.
  const SetupServices services{home,
                               slots,
                               [&](PillShows shows, std::int32_t scale) { pill = {shows, scale}; },
                               nullptr,
                               [&](const Settings& settings) -> std::expected<void, std::string> {
                                 tray_settings = settings;
                                 return {};
                               },
                               nullptr,
                               [&](WebShell& shell) { runtime_app = &shell; }};

  ASSERT_TRUE(setup_app(app, services));
  EXPECT_EQ(slots.app(), &app);
  // No settings file existed, so the first-run settings are written and handed to the tray
  // builder.
  EXPECT_EQ(tray_settings, new_file_settings()) << "the first-run file was written and used";
  // The pill callback receives Both at scale 125 when the settings are new.
  EXPECT_EQ(pill, std::make_pair(PillShows::Both, std::int32_t{125}));
  EXPECT_EQ(session_primary_language(), "en");
  const std::vector<std::string> lines = testing::logged_messages(log_file_path(home));
  // Set-up writes exactly one line to the diagnostic log.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("startup: tray up at ")) << lines[0];
  // The runtime is started off this thread, hence the atomic pointer and the polling wait.
  EXPECT_TRUE(testing::eventually([&] { return runtime_app.load() == &app; }));
}

TEST(SetupApp, ADataDirectoryThatCannotBeMadeStartsWithDefaults) {
  const TempDir temp;
  // A plain file named "Sprelo" stands where the data directory must go, so it cannot be created.
  testing::write_file_bytes(temp.path() / "Sprelo", "a file where the data directory belongs");
  const testing::EnvironmentValue local_app_data("LOCALAPPDATA", temp.path().string().c_str());
  AppSlots slots;
  RecordingWebShell app;
  std::optional<Settings> tray_settings;
  const SetupServices services{data_dir(), slots, nullptr, nullptr,
                               [&](const Settings& settings) -> std::expected<void, std::string> {
                                 tray_settings = settings;
                                 return {};
                               },
                               nullptr, nullptr};

  ASSERT_TRUE(setup_app(app, services));
  // Set-up still succeeds, and the tray gets default_settings() in place of the first-run file.
  EXPECT_EQ(tray_settings, default_settings());
}

TEST(SetupApp, ATrayThatCannotBeBuiltStopsTheSetUp) {
  const TempDir home;
  AppSlots slots;
  RecordingWebShell app;
  bool runtime_started = false;
  const SetupServices services{
      home.path(), slots, nullptr, nullptr,
      [](const Settings&) -> std::expected<void, std::string> { return std::unexpected(std::string("no menu")); },
      nullptr, [&](WebShell&) { runtime_started = true; }};
  // The tray builder's error is returned unchanged, and the runtime is never started, so the tray
  // comes before the runtime.
  EXPECT_EQ(setup_app(app, services), std::unexpected(std::string("no menu")));
  EXPECT_FALSE(runtime_started);
}

// A copy that could not start must leave this one holding the
// single-instance mutex again, or a later start would run two copies.
TEST(RestartApp, StartsTheNewCopyOrKeepsTheMutex) {
  struct Case {
    std::string name;
    // When set, the relaunch goes through explorer with shell:AppsFolder rather than the
    // executable's own path.
    std::optional<std::string> package_family;
    std::optional<std::filesystem::path> executable;
    // The answer to the first process start, made outside the job.
    std::expected<std::uint32_t, std::string> start;
    // Exit codes the shell received; {0} means the new copy started and this one quits.
    std::vector<int> exits;
    std::string errors;
    std::string started_line;  // the command line of the start; empty when none
    // A start inside the job after the one outside failed, and what it gives.
    std::optional<std::expected<std::uint32_t, std::string>> start_in_job = std::nullopt;
  };
  // In "packaged, breakaway refused" the outside start fails but the start inside the job gives
  // 42, so two starts are recorded and the shell exits 0 with no error line.
  const Case cases[] = {
      {"relaunched", std::nullopt, "C:/Sprelo/sprelo.exe", 42u, {0}, "", R"("C:/Sprelo/sprelo.exe")"},
      {"relaunch refused", std::nullopt, "C:/Sprelo/sprelo.exe", std::unexpected(std::string("Access is denied.")),
       {}, "[restart] breakaway relaunch failed, staying up: Access is denied.\n", R"("C:/Sprelo/sprelo.exe")"},
      {"own path unknown", std::nullopt, std::nullopt, 42u, {},
       "[restart] cannot find my own executable, staying up: the system did not tell its path\n", ""},
      {"packaged", "Sprelo_abc", "C:/Sprelo/sprelo.exe", 42u, {0}, "",
       R"("C:/Windows/explorer.exe" shell:AppsFolder\Sprelo_abc!Sprelo)"},
      {"packaged, breakaway refused: started inside the job", "Sprelo_abc", "C:/Sprelo/sprelo.exe",
       std::unexpected(std::string("Access is denied.")), {0}, "",
       R"("C:/Windows/explorer.exe" shell:AppsFolder\Sprelo_abc!Sprelo)", 42u},
      {"packaged, refused both ways", "Sprelo_abc", "C:/Sprelo/sprelo.exe",
       std::unexpected(std::string("Access is denied.")), {},
       "[restart] relaunch via shell:AppsFolder\\Sprelo_abc!Sprelo failed, staying up: gone\n",
       R"("C:/Windows/explorer.exe" shell:AppsFolder\Sprelo_abc!Sprelo)", std::unexpected(std::string("gone"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSystem system;
    system.answer_process_start(c.start);
    if (c.start_in_job) system.answer_process_start_in_job(*c.start_in_job);
    AppSlots slots;
    // Takes the mutex as a running copy holds it, and stores the handle in the slot that
    // restart_app releases.
    const InstanceLock lock = acquire_single_instance(system);
    slots.instance_mutex() = std::get<InstanceAcquired>(lock).handle;
    RecordingWebShell app;
    std::ostringstream errors;

    restart_app(app, {system, slots, c.package_family, c.executable, "C:/Windows/explorer.exe", errors});

    EXPECT_EQ(app.exit_codes(), c.exits);
    EXPECT_EQ(errors.str(), c.errors);
    // No command line means no start at all, as in "own path unknown"; with an in-job answer
    // scripted there are two starts, otherwise one.
    const std::size_t starts = c.started_line.empty() ? 0u : (c.start_in_job ? 2u : 1u);
    ASSERT_EQ(system.process_starts().size(), starts);
    for (std::size_t i = 0; i < starts; ++i) {
      EXPECT_EQ(system.process_starts()[i].command_line, c.started_line);
      // Only the second start, the retry, runs inside the job.
      EXPECT_EQ(system.process_starts()[i].in_job, i == 1);
    }
    const bool restarted = !c.exits.empty();
    // The slot is emptied only when a new copy started; after a failure it still holds the mutex.
    EXPECT_EQ(slots.instance_mutex() == SystemHandle::None, restarted);
    // Held again after a failure: another copy now finds this one running.
    EXPECT_EQ(std::holds_alternative<AlreadyRunning>(single_instance_lock(
                  system, SINGLE_INSTANCE_MUTEX_NAME, std::chrono::milliseconds(0), [](std::chrono::milliseconds) {})),
              !restarted);
  }
}

// The program ends while history.json is owed a change that another program
// kept from it, though the file is free by now: a deletion (History switched
// off) or the take-back of a dictation a password field refused. It is made
// before the process ends: after the shell's loop (Quit), and for a restart
// before the new copy starts, which would read the file as it finds it.
TEST(ProgramEnd, WhatHistoryJsonIsOwedIsMadeBeforeTheProcessEnds) {
  enum class Change : std::uint8_t { Deletion, TakeBack };
  enum class End : std::uint8_t { Quit, Restart };
  const struct {
    const char* what;
    Change change;
    End end;
    std::vector<std::string> left;  // the file's texts; none when it is gone
  } cases[] = {
      {"a deletion, then Quit", Change::Deletion, End::Quit, {}},
      {"a take-back, then Quit", Change::TakeBack, End::Quit, {"kept"}},
      {"a deletion, then a restart", Change::Deletion, End::Restart, {}},
      {"a take-back, then a restart", Change::TakeBack, End::Restart, {"kept"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    install_ui_table("en", {});
    const TempDir home;
    // Two entries are recorded so that a take-back leaves one, "kept", behind.
    HistoryStore history = open_history(home.path(), true);
    ASSERT_TRUE(record_history(history, "kept", 1));
    ASSERT_TRUE(record_history(history, "refused", 2));
    {
      // While the file is held open, the change cannot be made, so each call gives a false result
      // and the change stays owed; the case is skipped where the file cannot be held.
      testing::HeldFile held(history.path);
      if (held.skip_reason()) GTEST_SKIP() << *held.skip_reason();
      if (c.change == Change::Deletion) {
        ASSERT_FALSE(clear_history(history));
      } else {
        ASSERT_FALSE(take_back_newest_history_entry(history, "refused"));
      }
    }

    // The held file is closed by now, so the owed change can be written at the end.
    ScriptedSystem system;
    AppSlots slots;
    RecordingWebShell shell;
    std::ostringstream errors;
    // Quit goes through run_app with a shell that exits 0 at once and runs no set-up.
    if (c.end == End::Quit) {
      ScriptedDialogs dialogs;
      const StartupServices services{
          home.path(), system, dialogs, slots, [] { return true; }, [](std::chrono::milliseconds) {},
          [&]() -> std::expected<RunShell, std::string> {
            return [&](IpcHandler, SetupHook, RunEventHandler on_run_event) -> std::expected<int, std::string> {
              shell.exit(0);
              return shell.run_event_loop(on_run_event);
            };
          },
          errors};
      EXPECT_EQ(run_app(services, IpcHandler{}, [](WebShell&) -> std::expected<void, std::string> { return {}; }), 0);
    } else {
      // The new copy starts successfully and the mutex is held first, as restart_app expects.
      system.answer_process_start(42u);
      slots.instance_mutex() = std::get<InstanceAcquired>(acquire_single_instance(system)).handle;
      restart_app(shell, {system, slots, std::nullopt, "C:/Sprelo/sprelo.exe", "C:/Windows/explorer.exe", errors});
      EXPECT_EQ(shell.exit_codes(), std::vector<int>{0});
    }
    // A deletion leaves no file, and a take-back leaves only the older text.
    EXPECT_EQ(testing::saved_history_texts(home.path()), c.left);
    EXPECT_EQ(std::filesystem::exists(history.path), !c.left.empty());
  }
}

}  // namespace
}  // namespace sprelo
