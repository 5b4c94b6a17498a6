#include "winshell/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "winshell/standin/scripted_system.h"

namespace sprelo {
namespace {

using std::chrono::milliseconds;

TEST(SystemTheme, OnlyTheDwordOneMeansLight) {
  const struct {
    std::optional<std::uint32_t> value;
    bool light;
  } cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {2, false}, {0x101, false}};
  for (const auto& c : cases) {
    ScriptedSystem system;
    if (c.value) system.set_theme_dword(SYSTEM_USES_LIGHT_THEME, *c.value);
    EXPECT_EQ(system_uses_light_theme(system), c.light) << "value " << ::testing::PrintToString(c.value);
  }
  ScriptedSystem system;
  system.set_theme_dword("AppsUseLightTheme", 1);
  EXPECT_FALSE(system_uses_light_theme(system)) << "another value of the key is not the taskbar's";
  EXPECT_TRUE(read_theme_flag(system, "AppsUseLightTheme"));
}

TEST(SystemLanguages, TheZeroSeparatedListBecomesNamesInOrder) {
  const struct {
    std::u16string units;
    std::vector<std::string> names;
  } cases[] = {
      {u"", {}},
      {std::u16string(2, u'\0'), {}},
      {std::u16string(u"fr-FR\0en-US\0\0", 14), {"fr-FR", "en-US"}},
      {std::u16string(u"en-US\0", 6), {"en-US"}},
      {u"ar-SA", {"ar-SA"}},  // no terminator at all
      {std::u16string(u"\0es-ES\0\0\0de-DE\0\0", 17), {"es-ES", "de-DE"}},
      {std::u16string({u'x', char16_t(0xDC01), u'\0', u'\0'}), {"x\uFFFD"}},
  };
  for (const auto& c : cases) {
    ScriptedSystem system;
    system.set_preferred_ui_language_units(c.units);
    EXPECT_EQ(preferred_ui_languages(system), c.names) << "names " << ::testing::PrintToString(c.names);
  }
}

TEST(SystemLocale, TheNameIsCutBeforeItsSortOrder) {
  const struct {
    std::u16string units;  // as written by the call, with its terminating zero
    std::string name;
  } cases[] = {
      {u"", ""},  // the call failed
      {std::u16string(1, u'\0'), ""},
      {std::u16string(u"en-GB\0", 6), "en-GB"},
      {std::u16string(u"de-DE_phoneb\0", 13), "de-DE"},
      {std::u16string(u"es-ES_tradnl\0", 13), "es-ES"},
      {std::u16string(u"_x\0", 3), ""},
      {std::u16string({u'e', u'n', char16_t(0xD800), u'\0'}), "en\uFFFD"},
  };
  for (const auto& c : cases) {
    ScriptedSystem system;
    system.set_user_default_locale_units(c.units);
    EXPECT_EQ(user_locale_name(system), c.name) << "locale " << c.name;
  }
}

TEST(SystemVulkan, TellsWhetherTheLoaderIsInstalled) {
  ScriptedSystem system;
  EXPECT_FALSE(probe_vulkan(system));
  system.install_vulkan_loader();
  EXPECT_TRUE(probe_vulkan(system));
}

TEST(JobGuard, EachStepsFailureIsNamedInTheLogLine) {
  const struct {
    const char* what;
    std::function<void(ScriptedSystem&)> script;
    JobGuardStatus status;
    std::string line;
  } cases[] = {
      {"nothing fails", [](ScriptedSystem&) {}, {}, "job: kill-on-close guard installed"},
      {"no job", [](ScriptedSystem& s) { s.fail_job_call("CreateJobObject", 1450); },
       std::unexpected(JobGuardFailure{"CreateJobObject", 1450}),
       "job: guard NOT installed (CreateJobObject failed, err=1450); a hard kill can strand llama-server"},
      {"limits refused", [](ScriptedSystem& s) { s.fail_job_call("SetInformationJobObject", 87); },
       std::unexpected(JobGuardFailure{"SetInformationJobObject", 87}),
       "job: guard NOT installed (SetInformationJobObject failed, err=87); a hard kill can strand llama-server"},
      {"assignment refused", [](ScriptedSystem& s) { s.fail_job_call("AssignProcessToJobObject", 5); },
       std::unexpected(JobGuardFailure{"AssignProcessToJobObject", 5}),
       "job: guard NOT installed (AssignProcessToJobObject failed, err=5); a hard kill can strand llama-server"},
      {"membership unknown", [](ScriptedSystem& s) { s.fail_job_call("IsProcessInJob", 6); },
       std::unexpected(JobGuardFailure{"IsProcessInJob", 6}),
       "job: guard NOT installed (IsProcessInJob failed, err=6); a hard kill can strand llama-server"},
      {"not in the job", [](ScriptedSystem& s) { s.ignore_job_assignment(); },
       std::unexpected(JobGuardFailure{"assignment did not take effect", 0}),
       "job: guard NOT installed (assignment did not take effect failed, err=0); a hard kill can strand "
       "llama-server"},
      {"limits unreadable", [](ScriptedSystem& s) { s.fail_job_call("QueryInformationJobObject", 31); },
       std::unexpected(JobGuardFailure{"QueryInformationJobObject", 31}),
       "job: guard NOT installed (QueryInformationJobObject failed, err=31); a hard kill can strand llama-server"},
      {"no breakaway", [](ScriptedSystem& s) { s.keep_only_job_limit_flags(JOB_LIMIT_KILL_ON_JOB_CLOSE); },
       std::unexpected(JobGuardFailure{"job limits did not take effect", 8192}),
       "job: guard NOT installed (job limits did not take effect failed, err=8192); a hard kill can strand "
       "llama-server"},
      {"no kill on close", [](ScriptedSystem& s) { s.keep_only_job_limit_flags(JOB_LIMIT_BREAKAWAY_OK); },
       std::unexpected(JobGuardFailure{"job limits did not take effect", 2048}),
       "job: guard NOT installed (job limits did not take effect failed, err=2048); a hard kill can strand "
       "llama-server"},
  };
  for (const auto& c : cases) {
    ScriptedSystem system;
    c.script(system);
    const JobGuardStatus status = install_job_guard(system);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(job_guard_status_text(status), c.line) << c.what;
    EXPECT_TRUE(system.closed_handles().empty()) << c.what << ": the job lives as long as the process";
  }
}

TEST(JobGuard, PutsTheProcessInAKillOnCloseJobThatAllowsBreakaway) {
  ScriptedSystem system;
  ASSERT_TRUE(install_job_guard(system).has_value());
  const SystemHandle job = job_guard_handle();
  EXPECT_EQ(system.job_of_process(), job);
  EXPECT_EQ(system.limit_flags_of(job), 0x2800u);
}

TEST(JobGuard, KeepsTheJobWhenALaterStepFails) {
  ScriptedSystem system;
  system.fail_job_call("AssignProcessToJobObject", 5);
  ASSERT_FALSE(install_job_guard(system).has_value());
  EXPECT_EQ(system.limit_flags_of(job_guard_handle()), 0x2800u);
  EXPECT_TRUE(system.closed_handles().empty());
}

TEST(SpawnBreakaway, StartsTheProgramWithItsArgumentsQuoted) {
  ScriptedSystem system;
  const std::vector<std::string> arguments = {"--from", "C:\\my dir\\"};
  EXPECT_EQ(spawn_breakaway(system, "C:\\Sprelo\\sprelo.exe", arguments),
            std::unexpected(std::string("no process can be started here")));
  system.answer_process_start(4242);
  EXPECT_EQ(spawn_breakaway(system, "C:\\Sprelo\\sprelo.exe", {}), 4242u);
  ASSERT_EQ(system.process_starts().size(), 2u);
  EXPECT_EQ(system.process_starts()[0].program, "C:\\Sprelo\\sprelo.exe");
  EXPECT_EQ(system.process_starts()[0].command_line, R"("C:\Sprelo\sprelo.exe" --from "C:\my dir\\")");
  EXPECT_EQ(system.process_starts()[1].command_line, R"("C:\Sprelo\sprelo.exe")");
}

// Who holds the single-instance mark while the new copy waits for it.
enum class OtherCopy {
  None,
  Running,         // its mutex exists
  RunningElevated,  // its mutex exists with an access list this user may not open
};

TEST(SingleInstance, WaitsUpToTheBudgetForTheOtherCopyToLetGo) {
  const struct {
    const char* what;
    OtherCopy other;
    std::optional<int> other_ends_after_ms;  // the other copy lets go once this much was waited
    int budget_ms;
    bool already_running;
    int tries;
    std::vector<int> pauses_ms;
  } cases[] = {
      {"alone", OtherCopy::None, std::nullopt, 2000, false, 1, {}},
      {"other stays", OtherCopy::Running, std::nullopt, 2000, true, 41, std::vector<int>(40, 50)},
      {"other ends within the budget", OtherCopy::Running, 500, 2000, false, 11, std::vector<int>(10, 50)},
      {"other ends at the last try", OtherCopy::Running, 2000, 2000, false, 41, std::vector<int>(40, 50)},
      {"the last pause fits the budget", OtherCopy::Running, std::nullopt, 120, true, 4, {50, 50, 20}},
      {"no budget", OtherCopy::Running, std::nullopt, 0, true, 1, {}},
      {"elevated other stays", OtherCopy::RunningElevated, std::nullopt, 2000, true, 41, std::vector<int>(40, 50)},
      {"elevated other ends", OtherCopy::RunningElevated, 300, 2000, false, 7, std::vector<int>(6, 50)},
  };
  for (const auto& c : cases) {
    ScriptedSystem system;
    std::optional<SystemHandle> other_handle;
    if (c.other == OtherCopy::Running) other_handle = system.create_named_mutex(SINGLE_INSTANCE_MUTEX_NAME).handle;
    if (c.other == OtherCopy::RunningElevated) {
      system.fail_mutex_creation(SINGLE_INSTANCE_MUTEX_NAME, SYSTEM_ERROR_ACCESS_DENIED);
    }
    const int creations_before = system.mutex_creations(SINGLE_INSTANCE_MUTEX_NAME);

    std::vector<int> pauses;
    int waited = 0;
    const auto sleep = [&](milliseconds pause) {
      pauses.push_back(static_cast<int>(pause.count()));
      waited += static_cast<int>(pause.count());
      if (c.other_ends_after_ms && waited == *c.other_ends_after_ms) {
        if (other_handle) system.close_handle(*other_handle);
        system.lift_mutex_failure(SINGLE_INSTANCE_MUTEX_NAME);
      }
    };
    const InstanceLock lock = single_instance_lock(system, SINGLE_INSTANCE_MUTEX_NAME, milliseconds(c.budget_ms), sleep);

    const int tries = system.mutex_creations(SINGLE_INSTANCE_MUTEX_NAME) - creations_before;
    EXPECT_EQ(std::holds_alternative<AlreadyRunning>(lock), c.already_running) << c.what;
    EXPECT_EQ(tries, c.tries) << c.what;
    EXPECT_EQ(pauses, c.pauses_ms) << c.what;
    if (const auto* acquired = std::get_if<InstanceAcquired>(&lock)) {
      EXPECT_NE(acquired->handle, SystemHandle::None) << c.what;
      EXPECT_EQ(std::ranges::count(system.closed_handles(), acquired->handle), 0) << c.what << ": the mark is kept";
    }
    // Every handle to the other copy's mutex is closed again; there is none to
    // close when the mutex could not be opened.
    const int opened_and_found_existing =
        c.other == OtherCopy::Running ? tries - (c.already_running ? 0 : 1) : 0;
    const int other_let_go = c.other == OtherCopy::Running && c.other_ends_after_ms ? 1 : 0;
    EXPECT_EQ(static_cast<int>(system.closed_handles().size()), opened_and_found_existing + other_let_go) << c.what;
  }
}

TEST(SingleInstance, AMutexThatCannotBeCreatedLetsTheProgramRunUnguarded) {
  ScriptedSystem system;
  system.fail_mutex_creation(SINGLE_INSTANCE_MUTEX_NAME, 1450);
  std::vector<milliseconds> pauses;
  const InstanceLock lock = single_instance_lock(system, SINGLE_INSTANCE_MUTEX_NAME, SINGLE_INSTANCE_WAIT_BUDGET,
                                                 [&](milliseconds pause) { pauses.push_back(pause); });
  EXPECT_EQ(lock, InstanceLock(InstanceAcquired{SystemHandle::None}));
  EXPECT_EQ(system.mutex_creations(SINGLE_INSTANCE_MUTEX_NAME), 1);
  EXPECT_TRUE(pauses.empty());
}

TEST(SingleInstance, ReleasingClosesTheHandleOnceAndFreesTheName) {
  ScriptedSystem system;
  const InstanceLock lock = acquire_single_instance(system);
  ASSERT_TRUE(std::holds_alternative<InstanceAcquired>(lock));
  const SystemHandle handle = std::get<InstanceAcquired>(lock).handle;
  std::atomic<SystemHandle> slot{handle};

  std::thread other([&] { release_single_instance(system, slot); });
  release_single_instance(system, slot);
  other.join();
  release_single_instance(system, slot);

  EXPECT_EQ(system.closed_handles(), std::vector<SystemHandle>{handle});
  EXPECT_EQ(slot.load(), SystemHandle::None);
  // A new copy takes the name at its first try.
  EXPECT_TRUE(std::holds_alternative<InstanceAcquired>(
      single_instance_lock(system, SINGLE_INSTANCE_MUTEX_NAME, SINGLE_INSTANCE_WAIT_BUDGET, [](milliseconds) {
        ADD_FAILURE() << "waited for a released name";
      })));
}

}  // namespace
}  // namespace sprelo
