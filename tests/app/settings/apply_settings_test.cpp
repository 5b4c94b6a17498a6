/*
 * Drives SettingsApplier against a temporary data directory, the process-wide published engine
 * state and scripted dialogs. Each apply writes the record, changes live values and posts
 * MSG_SETTINGS_CHANGED to a runtime window if one exists, or opens the model gate if none does. A
 * model or thread change is compared with the engine's published choice. It asks one restart
 * question, and an answer of No reverts only that part of the save. The fixture clears the
 * published engine before and after each test, so cases do not see one another's engine.
 */
#include "app/settings/apply_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/i18n/strings.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "core/store/settings_json.h"
#include "tests/support/files.h"
#include "tests/support/model_files.h"
#include "tests/support/model_gate.h"
#include "tests/support/runtime_window.h"
#include "tests/support/system_texts.h"
#include "winshell/standin/recording_web_shell.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/standin/scripted_system.h"

namespace sprelo {
namespace {

using testing::ModelGateWatch;
using testing::RecordingRuntimeWindow;
using testing::TempDir;

// Title expected on every restart question the applier shows.
constexpr std::string_view RESTART_TITLE = "Sprelo needs to restart";

// Expected model question: {0} is the model still in use and {1} the requested one. For example,
// from "the automatic choice" to "ggml-small.bin" names the small file three times.
std::string model_question(std::string_view from, std::string_view to) {
  return std::format(
      "Sprelo is still using {0} and will keep using it until it restarts.\n\nThe speech model is loaded once, when "
      "Sprelo starts, so switching to {1} cannot take effect while it is running.\n\nRestart now and use {1}?\nChoose "
      "No to keep using {0}. Your other changes are saved either way.",
      from, to);
}

// Asked only when the thread count alone changes. When the model changes too, only the model
// question is shown.
constexpr std::string_view THREADS_QUESTION =
    "Sprelo is still using the thread count it started with.\n\nWorker threads are set when the speech model is "
    "loaded, so the new count cannot take effect while Sprelo is running.\n\nRestart now to apply it?\nChoose No to "
    "keep the current setting. Your other changes are saved either way.";

// An engine as the runtime publishes it: the settings' model and thread
// count it chose, and once loaded, the file it runs.
struct PublishedEngine {
  EngineModelChoice choice;
  std::optional<LoadedModelInfo> loaded;
};

// With no engine, both values are cleared together. A loading engine publishes its choice but no
// loaded file.
void publish_engine(const std::optional<PublishedEngine>& engine) {
  publish_engine_model_choice(engine ? std::optional(engine->choice) : std::nullopt);
  publish_loaded_model_info(engine ? engine->loaded : std::nullopt);
}

// Every case starts with no engine published and an English interface.
class Applying : public ::testing::Test {
 protected:
  // The published engine is process-wide, so it is reset here and again in TearDown. The loaded
  // model starts as multilingual, so nothing warns unless a case turns that off.
  void SetUp() override {
    install_ui_table("en", {});
    publish_engine(std::nullopt);
    set_loaded_model_multilingual(true);
  }
  void TearDown() override { publish_engine(std::nullopt); }

  // Shared by every applier in a test. Once the slots hold an app through set_app, the tray
  // callback starts running.
  ScriptedSystem system_;
  AppSlots slots_;
};

// Takes the settings by value, so the caller's record stays untouched and the changed copy is
// returned.
Settings with(Settings settings, const std::function<void(Settings&)>& change) {
  change(settings);
  return settings;
}

TEST_F(Applying, SavesAndAppliesLiveOrAsksForARestart) {
  struct Case {
    std::string name;
    Settings stored;
    std::optional<PublishedEngine> engine;  // none: no engine has started
    bool multilingual = true;
    bool runtime_window = true;
    std::function<void(Settings&)> change;
    std::optional<bool> answer;  // the restart question is asked and answered so
    std::string question;
    SaveOutcome outcome;
    std::function<void(Settings&)> saved_change;  // the saved record, as a change of the stored one
  };
  // Automatic model and 4 threads match the engine choice {nullopt, 4} below. So only a model or
  // thread change differs from what the engine runs.
  const Settings base = with(default_settings(), [](Settings& s) {
    s.model = std::nullopt;
    s.stt_threads = 4;
  });
  // Running has loaded a file, while loading has a choice but no file yet. Both count as an engine
  // for the restart question.
  const PublishedEngine running{{std::nullopt, 4}, LoadedModelInfo{"ggml-base.bin"}};
  const PublishedEngine loading{{std::nullopt, 4}, std::nullopt};
  const auto theme = [](Settings& s) { s.theme = Theme::Dark; };
  const auto small = [](Settings& s) { s.model = "ggml-small.bin"; };
  const auto small_with_theme = [](Settings& s) {
    s.model = "ggml-small.bin";
    s.theme = Theme::Dark;
  };
  // The question compares the new values with the engine's published choice, not with the stored
  // file. In "saved again after Yes", small is already stored while the engine still runs the
  // automatic choice, so a theme-only save still reports a restart without asking. Answering No
  // keeps the stored model but saves the theme.
  const Case cases[] = {
      {"live-only change", base, running, true, true, theme, {}, "", {true, false, std::nullopt, false}, theme},
      {"model change answered No", base, running, true, true, small_with_theme, false,
       model_question("the automatic choice", "ggml-small.bin"), {true, false, std::nullopt, false}, theme},
      {"model change answered Yes", base, running, true, true, small_with_theme, true,
       model_question("the automatic choice", "ggml-small.bin"), {false, true, std::nullopt, true}, small_with_theme},
      {"saved again after Yes", with(base, small), running, true, true, theme, {}, "",
       {false, true, std::nullopt, false}, theme},
      {"thread count to automatic", base, running, true, true, [](Settings& s) { s.stt_threads = std::nullopt; },
       false, std::string(THREADS_QUESTION), {true, false, std::nullopt, false}, [](Settings&) {}},
      {"model and threads, one question", base, running, true, true,
       [](Settings& s) {
         // One model question covers both the model and the thread change. Answering No reverts
         // both, yet the history change is still saved.
         s.model = "ggml-small.bin";
         s.stt_threads = 8;
         s.history_enabled = false;
       },
       false, model_question("the automatic choice", "ggml-small.bin"), {true, false, std::nullopt, false},
       [](Settings& s) { s.history_enabled = false; }},
      {"history turned off", base, running, true, true, [](Settings& s) { s.history_enabled = false; }, {}, "",
       {true, false, std::nullopt, false}, [](Settings& s) { s.history_enabled = false; }},
      {"English-only model, the same file would load", with(base, [](Settings& s) { s.model = "ggml-base.en.bin"; }),
       PublishedEngine{{"ggml-base.en.bin", 4}, LoadedModelInfo{"ggml-base.en.bin"}}, false, true,
       [](Settings& s) { s.primary_language = Language::Urdu; }, {}, "",
       {true, false,
        "ggml-base.en.bin is English-only, so the languages you selected will be mistranscribed. Install a "
        "multilingual model to dictate in them.",
        false},
       [](Settings& s) { s.primary_language = Language::Urdu; }},
      {"English-only model, another file would load", with(base, small), PublishedEngine{{std::nullopt, 4}, LoadedModelInfo{"ggml-base.en.bin"}},
       false, true, [](Settings& s) { s.secondary_language = Language::Spanish; }, {}, "",
       {false, true,
        "ggml-base.en.bin is English-only, so the languages you selected will be mistranscribed. Restart Sprelo to "
        "load ggml-small.bin.",
        false},
       [](Settings& s) { s.secondary_language = Language::Spanish; }},
      {"English only never warns", base, PublishedEngine{{std::nullopt, 4}, LoadedModelInfo{"ggml-base.en.bin"}}, false, true, theme, {},
       "", {true, false, std::nullopt, false}, theme},
      {"no engine yet", base, std::nullopt, true, false, small, {}, "", {false, false, std::nullopt, false}, small},
      {"engine up, runtime window not yet", base, running, true, false, small, true,
       model_question("the automatic choice", "ggml-small.bin"), {false, true, std::nullopt, true}, small},
      {"model change while the engine loads, answered No", base, loading, true, false, small_with_theme, false,
       model_question("the automatic choice", "ggml-small.bin"), {false, false, std::nullopt, false}, theme},
      {"model change while the engine loads, answered Yes", base, loading, true, false, small, true,
       model_question("the automatic choice", "ggml-small.bin"), {false, true, std::nullopt, true}, small},
      {"saved again while the engine loads, after Yes", with(base, small), loading, true, false, theme, {}, "",
       {false, true, std::nullopt, false}, theme},
      {"the runtime ended before it read its settings: no question, a restart", base,
       PublishedEngine{EngineModelChoice{.model = std::nullopt, .stt_threads = std::nullopt, .unread = true},
                       std::nullopt},
       true, false, small, {}, "", {false, true, std::nullopt, false}, small},
  };
  // Each case gets a fresh directory with the small and English-only base catalog models
  // installed, so both model names resolve.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir home;
    ASSERT_TRUE(write_settings(c.stored, home.path()));
    testing::install_catalog_model(home.path() / "models", "whisper-small");
    testing::install_catalog_model(home.path() / "models", "whisper-base-en");
    publish_engine(c.engine);
    // Cases with an English-only file set this false. That produces the mistranscription warning
    // when a non-English language is chosen and a different model is stored.
    set_loaded_model_multilingual(c.multilingual);
    std::optional<RecordingRuntimeWindow> runtime;
    // Without a runtime window, the applier is expected to open the model gate instead of posting
    // a message.
    if (c.runtime_window) runtime.emplace();
    ModelGateWatch gate;
    ScriptedDialogs dialogs;
    if (c.answer) dialogs.answer_next(*c.answer);
    // The two null callbacks mean no pill or tray refresh is wired in these cases.
    SettingsApplier apply({home.path(), dialogs, system_, slots_, nullptr, nullptr});

    EXPECT_EQ(apply.apply_settings(with(c.stored, c.change)), c.outcome);

    std::vector<ScriptedDialogs::Shown> expected_questions;
    if (c.answer) {
      expected_questions.push_back({ScriptedDialogs::Kind::Question, std::string(RESTART_TITLE), c.question,
                                    Dialogs::Icon::Question});
    }
    EXPECT_EQ(dialogs.shown(), expected_questions);
    // The saved file must equal the stored record with saved_change applied. Parts refused by a No
    // answer therefore fall back to the stored values.
    EXPECT_EQ(load_settings(home.path())->settings, with(c.stored, c.saved_change));
    if (runtime) {
      // Every save posts exactly one settings-changed message when a window exists, including
      // saves that owe a restart.
      EXPECT_EQ(runtime->posted(), std::vector<std::uint32_t>{MSG_SETTINGS_CHANGED});
    }
    // The gate opens exactly when no runtime window existed at the time of the save.
    EXPECT_EQ(gate.opened(), !c.runtime_window);
  }
}

// Live effects: UI language, session languages and the pill callback follow the saved record. The
// tray callback runs only once an app is in the slots.
TEST_F(Applying, AppliesTheSavedRecordLiveAndTellsTheRuntime) {
  const TempDir home;
  ASSERT_TRUE(write_settings(default_settings(), home.path()));
  RecordingRuntimeWindow runtime;
  ScriptedDialogs dialogs;
  std::optional<std::pair<PillShows, std::int32_t>> pill;
  int tray_refreshes = 0;
  SettingsApplier apply({home.path(), dialogs, system_, slots_,
                         [&](PillShows shows, std::int32_t scale) { pill = {shows, scale}; },
                         [&](WebShell&) { ++tray_refreshes; }});
  Settings settings = default_settings();
  settings.ui_language = "es";
  settings.primary_language = Language::Urdu;
  settings.secondary_language = Language::English;
  settings.pill = {PillShows::Language, 200};

  ASSERT_TRUE(apply.apply_settings(settings));
  EXPECT_EQ(current_ui_language(), "es");
  EXPECT_EQ(session_primary_language(), "ur");
  EXPECT_EQ(session_secondary_language(), "en");
  // A requested pill scale of 200 reaches the callback as 150.
  EXPECT_EQ(pill, std::make_pair(PillShows::Language, std::int32_t{150}));
  EXPECT_EQ(tray_refreshes, 0) << "no tray before set-up";

  RecordingWebShell app;
  // From now on the tray refresher has an app to run against.
  slots_.set_app(app);
  settings.secondary_language = std::nullopt;
  ASSERT_TRUE(apply.apply_settings(settings));
  EXPECT_EQ(session_secondary_language(), std::nullopt);
  EXPECT_EQ(tray_refreshes, 1);
  // One message per successful save, so two in total.
  EXPECT_EQ(runtime.posted(), (std::vector<std::uint32_t>{MSG_SETTINGS_CHANGED, MSG_SETTINGS_CHANGED}));
}

TEST_F(Applying, AFailedWriteChangesNothingLive) {
  const TempDir temp;
  const std::filesystem::path home = temp.path() / "taken";
  // A regular file sits where the data directory must be created, so the write fails before
  // anything is applied.
  testing::write_file_bytes(home, "a file where the data directory belongs");
  RecordingRuntimeWindow runtime;
  ScriptedDialogs dialogs;
  int tray_refreshes = 0;
  RecordingWebShell app;
  slots_.set_app(app);
  SettingsApplier apply({home, dialogs, system_, slots_, nullptr, [&](WebShell&) { ++tray_refreshes; }});
  Settings settings = default_settings();
  settings.ui_language = "fr";

  const auto outcome = apply.apply_settings(settings);
  ASSERT_FALSE(outcome);
  // The error carries the prefix "settings: create <path>: " followed by the failure text. The UI
  // language stays "en", and neither the tray nor the runtime is told.
  EXPECT_TRUE(outcome.error().starts_with(std::format("settings: create {}: ", home.string()))) << outcome.error();
  EXPECT_EQ(current_ui_language(), "en");
  EXPECT_EQ(tray_refreshes, 0);
  EXPECT_TRUE(runtime.posted().empty());
}

TEST_F(Applying, AnUnreadableStoredFileIsReplacedWithoutAQuestion) {
  const TempDir home;
  testing::write_file_bytes(home.path() / "settings.json", "{ not json");
  // The engine runs the automatic model while the save picks the small one. Because the stored
  // file cannot be parsed, no question is asked: the restart is reported as owed and the new
  // record replaces the file.
  publish_engine(PublishedEngine{{std::nullopt, 4}, LoadedModelInfo{"ggml-base.bin"}});
  ScriptedDialogs dialogs;
  SettingsApplier apply({home.path(), dialogs, system_, slots_, nullptr, nullptr});
  Settings settings = default_settings();
  settings.model = "ggml-small.bin";
  settings.stt_threads = 4;

  EXPECT_EQ(apply.apply_settings(settings), (SaveOutcome{false, true, std::nullopt, false}));
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_EQ(load_settings(home.path())->settings, settings);
}

// While the restart question is on screen its message loop may deliver a
// second save or a tray action; the change must not be lost under the first
// one's write, so it is refused at once.
TEST_F(Applying, AChangeAskedForWhileAQuestionIsOpenIsRefused) {
  const TempDir home;
  ASSERT_TRUE(write_settings(default_settings(), home.path()));
  // The engine's thread choice is automatic, matching the defaults, so only the outer model change
  // raises the question.
  publish_engine(PublishedEngine{{std::nullopt, std::nullopt}, LoadedModelInfo{"ggml-base.bin"}});
  RecordingRuntimeWindow runtime;
  ScriptedDialogs dialogs;
  SettingsApplier apply({home.path(), dialogs, system_, slots_, nullptr, nullptr});
  Settings inner = default_settings();
  inner.history_enabled = false;
  // These optionals stay empty unless the callback runs during the outer question, which lets the
  // checks below prove that it ran.
  std::optional<std::expected<SaveOutcome, std::string>> inner_outcome;
  std::optional<std::expected<bool, std::string>> inner_question;
  // Runs inside the outer question's message loop. Both the nested save and the nested question
  // must come back with SETTINGS_BUSY.
  dialogs.during_next_question([&] {
    inner_outcome = apply.apply_settings(inner);
    inner_question = apply.ask_holding_changes("Sprelo history", "Stop keeping recent dictations?", Dialogs::Icon::Warning);
  });
  dialogs.answer_next(false);
  Settings outer = default_settings();
  outer.model = "ggml-small.bin";
  outer.theme = Theme::Light;

  // Answering No drops the model but keeps the theme. Only the outer question is ever shown, and
  // the runtime hears of one save.
  EXPECT_EQ(apply.apply_settings(outer), (SaveOutcome{true, false, std::nullopt, false}));
  EXPECT_EQ(inner_outcome, std::unexpected(std::string(SETTINGS_BUSY)));
  EXPECT_EQ(inner_question, std::unexpected(std::string(SETTINGS_BUSY)));
  EXPECT_EQ(dialogs.shown().size(), 1u) << "the refused question was not shown";
  Settings saved = default_settings();
  saved.theme = Theme::Light;
  EXPECT_EQ(load_settings(home.path())->settings, saved);
  EXPECT_EQ(runtime.posted(), std::vector<std::uint32_t>{MSG_SETTINGS_CHANGED});

  // Once answered, changes go through again.
  EXPECT_TRUE(apply.apply_settings(inner));
  // After the outer question closes, the nested question is no longer refused and returns an
  // answer instead of SETTINGS_BUSY.
  EXPECT_EQ(apply.ask_holding_changes("Sprelo history", "Stop keeping recent dictations?", Dialogs::Icon::Warning), false);
}

// Before any runtime window exists (the engine still loads, or waits for its
// first model) nothing else would delete the saved dictations.
TEST_F(Applying, SwitchingHistoryOffDeletesTheSavedDictationsAtOnce) {
  const TempDir home;
  ASSERT_TRUE(write_settings(default_settings(), home.path()));
  // The good history file and the damaged copy with the .bad suffix must both be deleted, because
  // no runtime window exists to do it later.
  testing::write_file_bytes(home.path() / "history.json", R"([{"at_unix_secs": 1, "text": "said"}])");
  testing::write_file_bytes(home.path() / "history.json.bad", "[{");
  ScriptedDialogs dialogs;
  SettingsApplier apply({home.path(), dialogs, system_, slots_, nullptr, nullptr});
  Settings off = default_settings();
  off.history_enabled = false;

  // With no engine and no window, nothing applies live or owes a restart, yet the history files
  // are gone by the time this returns.
  EXPECT_EQ(apply.apply_settings(off), (SaveOutcome{false, false, std::nullopt, false}));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "history.json"));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "history.json.bad"));
  EXPECT_EQ(load_settings(home.path())->settings, off);

  // What cannot be deleted keeps the history on: nothing is written.
  ASSERT_TRUE(write_settings(default_settings(), home.path()));
  // A directory with an entry inside sits at the history path, so the wipe fails. The save is then
  // refused and the file keeps the earlier record with history on.
  std::filesystem::create_directories(home.path() / "history.json" / "inside");
  EXPECT_EQ(apply.apply_settings(off), std::unexpected("history: wipe: " + testing::FOLDER_NOT_DELETABLE));
  EXPECT_EQ(load_settings(home.path())->settings, default_settings());
}

// The page saves the copy it loaded when it opened, and the tray the record
// it read before its question; what the runtime measured since then is kept
// from the file.
TEST_F(Applying, ASaveKeepsTheMeasuredValuesOnDisk) {
  const TempDir home;
  // The CPU benchmark and GPU backend on disk are the measured values a save must keep, whatever
  // the page sends.
  Settings on_disk = default_settings();
  on_disk.cpu_benchmark_ms = 812;
  on_disk.gpu_backend = "Vulkan0";
  ASSERT_TRUE(write_settings(on_disk, home.path()));
  ScriptedDialogs dialogs;
  SettingsApplier apply({home.path(), dialogs, system_, slots_, nullptr, nullptr});
  Settings page = default_settings();
  page.theme = Theme::Dark;

  ASSERT_TRUE(apply.apply_settings(page));
  Settings expected = on_disk;
  expected.theme = Theme::Dark;
  // Only the page's theme change lands, while the measured values come from the file.
  EXPECT_EQ(load_settings(home.path())->settings, expected);

  // Without a readable file the page's own values are saved.
  const TempDir damaged;
  testing::write_file_bytes(damaged.path() / "settings.json", "{ not json");
  // With an unreadable file there is nothing to keep, so the page's 1500 ms is stored as given.
  page.cpu_benchmark_ms = 1500;
  SettingsApplier damaged_apply({damaged.path(), dialogs, system_, slots_, nullptr, nullptr});
  ASSERT_TRUE(damaged_apply.apply_settings(page));
  EXPECT_EQ(load_settings(damaged.path())->settings.cpu_benchmark_ms, 1500u);
}

}  // namespace
}  // namespace sprelo
