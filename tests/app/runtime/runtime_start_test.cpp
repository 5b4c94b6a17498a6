// The runtime thread's start-up with the real engine: what ends it and how
// the tray hears of it, what keeps it up without dictation, and the lines it
// writes for the machine, the helpers the settings ask for and the model it
// waits for.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <format>
#include <functional>
#include <future>
#include <optional>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/runtime/model_choice_read.h"
#include "app/runtime/runtime.h"
#include "app/settings/apply_settings.h"
#include "app/voice_note.h"
#include "core/byo/local_llm.h"
#include "core/cleanup/dictionary.h"
#include "core/text/path_text.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "core/text/languages.h"
#include "tests/app/runtime/runtime_rig.h"
#include "tests/support/endpoint_stub.h"
#include "tests/support/eventually.h"
#include "winshell/credentials.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/standin/scripted_system.h"

namespace sprelo {
namespace {

using testing::RuntimeRig;

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::ranges::find(lines, line) != lines.end();
}

// Writes jfk.wav as a voice note through the runtime and gives its answer.
VoiceNoteReply write_voice_note(RuntimeRig& rig) {
  auto job = std::make_unique<VoiceNoteJob>(VoiceNoteJob{
      .samples = testing::asset_samples(testing::JFK), .channels = 1, .sample_rate = 16000, .slot = 0, .reply = {}});
  auto reply = job->reply.get_future();
  EXPECT_TRUE(queue_voice_note_job(std::move(job)));
  rig.post(MSG_RUN_VOICE_NOTE);
  rig.loop->settle();
  return reply.get();
}

struct StartCase {
  const char* name;
  std::function<void(RuntimeRig&, Settings&)> prepare;
  bool live;                                // the hotkey went live
  std::optional<std::string> ended_reason;  // what the tray was told
  bool stays_up;                            // the window is published and the loop runs
  std::vector<std::string> lines;           // among the diagnostic log's lines; see with_llm_paths
};

// The line with "{server}" and "{llm_model}" standing for where the runtime
// looks for the local clean-up server and its model, as the log writes paths.
std::string with_llm_paths(std::string line, const std::filesystem::path& data_dir) {
  const LlmPaths paths = default_llm_paths(data_dir / "program", data_dir);
  for (const auto& [name, path] : {std::pair{std::string("{server}"), paths.server},
                                   std::pair{std::string("{llm_model}"), paths.model}}) {
    if (const std::size_t at = line.find(name); at != std::string::npos) {
      line.replace(at, name.size(), lossy_path_text(path));
    }
  }
  return line;
}

TEST(RuntimeStart, Table) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  const std::string reload_line = "settings: applied live (hotkey = Left Ctrl + Left Win, bidi = true)";
  const std::vector<StartCase> cases = {
      {"a normal start: the job guard's line, the machine and the live hotkey",
       [](RuntimeRig& rig, Settings&) { rig.job_guard_status = "job: guard installed"; }, true, std::nullopt, true,
       {"runtime: up under the web-view shell; hotkey Left Ctrl + Left Win (hold), 2 decode threads",
        "job: guard installed", "models: selecting for cpu=mid gpu=none need=false"}},
      {"instant capture is armed at the start",
       [](RuntimeRig&, Settings& settings) { settings.instant_capture = true; }, true, std::nullopt, true,
       {"audio: instant capture=true (A6.3a pre-roll armed)"}},
      {"the local server asked for but not beside the program leaves clean-up to the rules",
       [](RuntimeRig&, Settings& settings) { settings.cleanup.level = CleanupLevel::LocalLlm; }, true, std::nullopt,
       true, {"llm: local clean-up unavailable, llama-server not found at {server} — cleanup stays rules-only"}},
      {"the local server beside the program without its model leaves clean-up to the rules",
       [](RuntimeRig& rig, Settings& settings) {
         const std::filesystem::path server = llama_server_path(rig.data_dir() / "program");
         std::filesystem::create_directories(server.parent_path());
         testing::write_file_bytes(server, "");
         settings.cleanup.level = CleanupLevel::LocalLlm;
       },
       true, std::nullopt, true,
       {"llm: not enabled (server binary or model missing)",
        "llm: not started, model not found at {llm_model} — cleanup stays rules-only"}},
      {"the own clean-up endpoint switched on with nothing stored",
       [](RuntimeRig&, Settings& settings) { settings.byo.cleanup = true; }, true, std::nullopt, true,
       {"byo: switched on but nothing stored; cleanup unchanged"}},
      {"no microphone: voice notes and settings still work, the tray is told",
       [](RuntimeRig& rig, Settings&) { rig.host.set_device_present(false); }, false,
       "no microphone (audio: no default input device) — dictation is off; voice notes and settings still work",
       true,
       {"core up: model=random-s64-l1.en.bin threads=2 device=none cleanup=Rules",
        "[runtime] no microphone (audio: no default input device) — dictation is off; voice notes and settings "
        "still work"}},
      {"a keyboard hook that cannot be installed never makes the hotkey live",
       [](RuntimeRig& rig, Settings&) {
         rig.hook = std::make_shared<StandinKeyboardHook>(StandinHookFaults{.install_error = "refused"});
       },
       false, "hotkey: SetWindowsHookExW failed (refused), no hotkey will ever fire", true,
       {"[runtime] hotkey: SetWindowsHookExW failed (refused), no hotkey will ever fire"}},
      {"a model file that does not load ends the thread",
       [](RuntimeRig& rig, Settings& settings) {
         testing::write_file_bytes(rig.data_dir() / "broken.bin", "not a model");
         settings.model = (rig.data_dir() / "broken.bin").string();
       },
       false, "core init failed: stt: model load: Failed to create a new whisper context.", false,
       {"[runtime] core init failed: stt: model load: Failed to create a new whisper context."}},
      {"a runtime window that cannot be made ends the thread",
       [](RuntimeRig& rig, Settings&) { rig.fail_window = true; }, false, "runtime window creation failed", false,
       {"[runtime] runtime window creation failed"}},
      {"a pill window that cannot be made ends the thread",
       [](RuntimeRig& rig, Settings&) { rig.pill.open_error = "overlay window creation failed"; }, false,
       "overlay window creation failed", false, {"[runtime] overlay window creation failed"}},
  };

  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeRig rig(std::nullopt);
    Settings settings = RuntimeRig::test_settings();
    c.prepare(rig, settings);
    if (!std::filesystem::exists(rig.data_dir() / "settings.json")) {
      ASSERT_TRUE(write_settings(settings, rig.data_dir()));
    }
    rig.launch();
    rig.wait_told();
    if (c.stays_up) rig.loop->settle();
    EXPECT_EQ(rig.live.load(), c.live);
    EXPECT_EQ(rig.ended_reason, c.ended_reason);
    EXPECT_EQ(runtime_window_installed(), c.stays_up);
    const std::vector<std::string> lines = rig.log();
    for (const std::string& line : c.lines) {
      const std::string expected = with_llm_paths(line, rig.data_dir());
      EXPECT_TRUE(has_line(lines, expected)) << expected;
    }
    EXPECT_EQ(std::ranges::any_of(lines, [](const std::string& line) { return line.starts_with("startup: hotkey live"); }),
              c.live);

    if (c.stays_up) {
      // Settings saves reach the running engine, and so do voice notes without a microphone.
      rig.save_settings(settings);
      EXPECT_TRUE(has_line(rig.log(), reload_line));
    }
    if (c.stays_up && !c.live) {
      EXPECT_EQ(write_voice_note(rig), VoiceNoteReply("Achievements"));
    }
  }
}

TEST(RuntimeStart, SettingsThatCannotBeReadEndTheThreadWithTheirError) {
  RuntimeRig rig(std::nullopt);
  testing::write_file_bytes(rig.data_dir() / "settings.json", "{");
  rig.launch();
  rig.wait_told();
  rig.stop();
  ASSERT_TRUE(rig.ended_reason);
  EXPECT_TRUE(rig.ended_reason->starts_with("settings failed: settings: parse ")) << *rig.ended_reason;
  const std::vector<std::string> lines = rig.log();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[runtime] " + *rig.ended_reason);
  EXPECT_FALSE(runtime_window_installed());
}

TEST(RuntimeStart, WithoutAModelItWaitsForTheGateOnce) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  RuntimeRig rig(std::nullopt);
  Settings settings = RuntimeRig::test_settings();
  settings.model.reset();
  ASSERT_TRUE(write_settings(settings, rig.data_dir()));
  (void)try_wait_model_ready();
  rig.launch();
  const std::string waiting = std::format("[runtime] no STT model under {}\\models — waiting for the first-run download",
                                          rig.data_dir().string());
  ASSERT_TRUE(testing::eventually([&] { return has_line(rig.log(), waiting); }));

  // The gate opens while there is still no model: back to waiting, quietly.
  signal_model_ready();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(rig.live);

  ASSERT_TRUE(write_settings(RuntimeRig::test_settings(), rig.data_dir()));
  signal_model_ready();
  rig.wait_told();
  rig.loop->settle();
  EXPECT_TRUE(rig.live);
  EXPECT_EQ(std::ranges::count(rig.log(), waiting), 1);
}

// The settings window saves after the runtime read the settings but before
// its window is up (the model load, the first benchmark and the local server
// take that long): the runtime applies the save once its window is up.
TEST(RuntimeStart, SettingsSavedWhileItStartsReachIt) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::JFK);
  RuntimeRig rig;
  HistoryStore earlier = open_history(rig.data_dir(), true);
  ASSERT_TRUE(record_history(earlier, "an earlier dictation", 1));
  Settings saved = RuntimeRig::test_settings();
  saved.hotkey = {.vk = 0xA3, .vk2 = std::nullopt, .toggle = true};
  saved.history_enabled = false;
  ScriptedDialogs dialogs;
  ScriptedSystem system;
  AppSlots slots;
  SettingsApplier applier({rig.data_dir(), dialogs, system, slots, nullptr, nullptr});
  rig.on_loop_opening = [&] {
    EXPECT_EQ(applier.apply_settings(saved), (SaveOutcome{false, false, std::nullopt, false}));
  };

  rig.start();
  ASSERT_TRUE(rig.live);
  EXPECT_TRUE(has_line(rig.log(), "settings: applied live (hotkey = Right Ctrl, bidi = true)"));
  EXPECT_EQ(hotkey_state().vk.load(), 0xA3u);
  EXPECT_EQ(hotkey_state().vk2.load(), 0u);
  EXPECT_FALSE(std::filesystem::exists(rig.data_dir() / "history.json")) << "switched off: deleted";

  // A voice note after the start is not kept either.
  EXPECT_EQ(write_voice_note(rig), VoiceNoteReply("Achievements"));
  EXPECT_FALSE(std::filesystem::exists(rig.data_dir() / "history.json"));
}

// Another model saved while the engine loads its own: the load goes on with
// the model it began with, so the save is asked to restart, as once the model
// runs.
TEST(RuntimeStart, AModelSavedWhileTheEngineLoadsAsksForARestart) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::MULTILINGUAL_MODEL);
  const Settings loading = RuntimeRig::test_settings();
  const Settings chosen = RuntimeRig::test_settings(testing::MULTILINGUAL_MODEL);
  const struct {
    const char* what;
    bool answer;
    SaveOutcome outcome;
    std::optional<std::string> saved_model;
  } cases[] = {
      {"answered No: the loading model is kept", false, {false, false, std::nullopt, false}, loading.model},
      {"answered Yes: a restart", true, {false, true, std::nullopt, true}, chosen.model},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RuntimeRig rig;
    ScriptedDialogs dialogs;
    dialogs.answer_next(c.answer);
    ScriptedSystem system;
    AppSlots slots;
    SettingsApplier applier({rig.data_dir(), dialogs, system, slots, nullptr, nullptr});
    std::optional<std::expected<SaveOutcome, std::string>> outcome;
    rig.on_engine_starting = [&] { outcome = applier.apply_settings(chosen); };

    rig.start();
    ASSERT_TRUE(rig.live);
    EXPECT_EQ(outcome, c.outcome);
    ASSERT_EQ(dialogs.shown().size(), 1u) << "the restart question";
    EXPECT_EQ(dialogs.shown()[0].caption, "Sprelo needs to restart");
    EXPECT_EQ(load_settings(rig.data_dir())->settings.model, c.saved_model);
  }
}

// The runtime ended without a model: only a restart loads one now, so a
// model saved then is answered as a running engine's would be. An engine that
// failed to load its own asks the restart question; a runtime that could not
// read its settings at all has no model to keep, and any save waits for the
// restart.
TEST(RuntimeStart, AModelSavedAfterTheRuntimeEndedWaitsForARestart) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  const Settings chosen = RuntimeRig::test_settings();
  const auto broken_model = [](RuntimeRig& rig) {
    testing::write_file_bytes(rig.data_dir() / "broken.bin", "not a model");
    Settings settings = RuntimeRig::test_settings();
    settings.model = (rig.data_dir() / "broken.bin").string();
    ASSERT_TRUE(write_settings(settings, rig.data_dir()));
  };
  const auto unparsable_settings = [](RuntimeRig& rig) {
    testing::write_file_bytes(rig.data_dir() / "settings.json", "{");
  };
  const struct {
    const char* what;
    std::function<void(RuntimeRig&)> prepare;
    std::string ended;
    std::optional<bool> answer;  // none: no question
    SaveOutcome outcome;
    bool chosen_saved;
  } cases[] = {
      {"a model that does not load, answered Yes: a restart", broken_model, "core init failed: ", true,
       {false, true, std::nullopt, true}, true},
      {"a model that does not load, answered No: the model is kept", broken_model, "core init failed: ", false,
       {false, false, std::nullopt, false}, false},
      {"settings that cannot be read: saved, to apply at a restart", unparsable_settings, "settings failed: ",
       std::nullopt, {false, true, std::nullopt, false}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RuntimeRig rig(std::nullopt);
    c.prepare(rig);
    rig.launch();
    rig.wait_told();
    ASSERT_TRUE(rig.ended_reason && rig.ended_reason->starts_with(c.ended)) << rig.ended_reason.value_or("");

    ScriptedDialogs dialogs;
    if (c.answer) dialogs.answer_next(*c.answer);
    ScriptedSystem system;
    AppSlots slots;
    SettingsApplier applier({rig.data_dir(), dialogs, system, slots, nullptr, nullptr});
    EXPECT_EQ(applier.apply_settings(chosen), c.outcome);
    EXPECT_EQ(dialogs.shown().size(), c.answer ? 1u : 0u);
    EXPECT_EQ(load_settings(rig.data_dir())->settings.model == chosen.model, c.chosen_saved);
  }
}

#ifndef _WIN32
// A model saved while the runtime reads its settings (held open here by a
// pipe in the file's place): the save lands before the read and is loaded, or
// after it and is asked to restart, never told it loads while the engine loads
// another.
TEST(RuntimeStart, AModelSavedAsTheRuntimeReadsItsSettingsIsAskedToRestart) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::MULTILINGUAL_MODEL);
  const Settings loading = RuntimeRig::test_settings();
  const Settings chosen = RuntimeRig::test_settings(testing::MULTILINGUAL_MODEL);
  RuntimeRig rig(std::nullopt);
  const std::filesystem::path file = rig.data_dir() / "settings.json";
  const std::filesystem::path pipe = rig.data_dir() / "held-read";
  const std::filesystem::path aside = rig.data_dir() / "aside";
  ASSERT_TRUE(write_settings(loading, aside));
  const std::vector<std::uint8_t> record = testing::read_file_bytes(aside / "settings.json");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_hard_link(pipe, file);
  rig.launch();
  // The pipe opens for writing once the runtime has it open for its read.
  int writer = -1;
  ASSERT_TRUE(testing::eventually([&] { return (writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));

  // The file as the settings window finds it: the record the runtime is
  // reading, now a plain file in the pipe's place.
  std::filesystem::rename(aside / "settings.json", file);
  ScriptedDialogs dialogs;
  dialogs.answer_next(true);
  ScriptedSystem system;
  AppSlots slots;
  SettingsApplier applier({rig.data_dir(), dialogs, system, slots, nullptr, nullptr});
  auto saved = std::async(std::launch::async, [&] { return applier.apply_settings(chosen); });
  // The time a save takes to land, were the read not holding it off.
  saved.wait_for(std::chrono::milliseconds(300));

  // Closed before anything is checked: the runtime's read ends only then.
  const ssize_t written = ::write(writer, record.data(), record.size());
  ::close(writer);
  ASSERT_EQ(written, static_cast<ssize_t>(record.size()));
  EXPECT_EQ(saved.get(), (SaveOutcome{false, true, std::nullopt, true}));
  EXPECT_EQ(dialogs.shown().size(), 1u) << "the restart question";
  rig.wait_told();
  ASSERT_TRUE(rig.live);
  EXPECT_EQ(loaded_model_info(), (LoadedModelInfo{std::filesystem::path(*loading.model).filename().string()}));
  EXPECT_EQ(load_settings(rig.data_dir())->settings.model, chosen.model);
}

// The read publishes its choice before it lets the settings writers' lock go,
// whether it could read the settings or not: a write held off by the read (a
// pipe in the file's place holds it open) finds the choice already published.
TEST(RuntimeStart, TheReadPublishesItsChoiceBeforeAWriteItHeldOffLands) {
  testing::TempDir dir;
  const std::filesystem::path pinned = dir.path() / "pinned.bin";
  testing::write_file_bytes(pinned, "a model file");
  Settings readable = default_settings();
  readable.model = pinned.string();
  readable.stt_threads = 2;
  ASSERT_TRUE(write_settings(readable, dir.path() / "record"));
  const std::vector<std::uint8_t> record = testing::read_file_bytes(dir.path() / "record" / "settings.json");
  const struct {
    const char* what;
    std::vector<std::uint8_t> read;  // what the read gets from the pipe
    EngineModelChoice published;
  } cases[] = {
      {"settings that cannot be read: the unread choice", {'{'},
       {.model = std::nullopt, .stt_threads = std::nullopt, .unread = true}},
      {"settings read: their model and thread count", record,
       {.model = readable.model, .stt_threads = 2, .unread = false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path data_dir = dir.path() / (c.published.unread ? "unread" : "read");
    std::filesystem::create_directories(data_dir);
    const std::filesystem::path file = data_dir / "settings.json";
    const std::filesystem::path pipe = data_dir / "held-read";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_hard_link(pipe, file);
    publish_engine_model_choice(std::nullopt);
    auto read = std::async(std::launch::async, [&] { return read_model_choice(data_dir, std::nullopt); });
    // The pipe opens for writing once the read has it open, holding the lock.
    int writer = -1;
    ASSERT_TRUE(testing::eventually([&] { return (writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));

    // The file as the writer finds it: a plain record in the pipe's place.
    testing::write_file_bytes(data_dir / "plain", std::string(record.begin(), record.end()));
    std::filesystem::rename(data_dir / "plain", file);
    std::optional<EngineModelChoice> found;
    auto write = std::async(std::launch::async, [&] {
      return update_settings(data_dir, [&](const auto&) -> std::expected<Settings, EngineError> {
        found = engine_model_choice();
        return std::unexpected(EngineError::settings("only looking"));
      });
    });
    // The time a write takes to reach the lock, were the read not holding it.
    write.wait_for(std::chrono::milliseconds(300));

    // Closed before anything is checked: the read ends only then.
    const ssize_t written = ::write(writer, c.read.data(), c.read.size());
    ::close(writer);
    ASSERT_EQ(written, static_cast<ssize_t>(c.read.size()));
    EXPECT_EQ(read.get().has_value(), !c.published.unread);
    EXPECT_FALSE(write.get());
    EXPECT_EQ(found, c.published);
  }
}
#endif

}  // namespace
}  // namespace sprelo

namespace sprelo {
namespace {

// A note whose history save failed stays owed to the next save through a
// settings change, which opens the history again.
TEST(LiveSettings, ADictationOwedToTheHistoryOutlivesASettingsChange) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::JFK);
  RuntimeRig rig;
  rig.start();
  ASSERT_TRUE(rig.live);
  const std::filesystem::path file = rig.data_dir() / "history.json";
  std::filesystem::create_directory(file);  // saves fail while a folder is in the file's place
  EXPECT_EQ(write_voice_note(rig), VoiceNoteReply("Achievements"));
  std::filesystem::remove(file);

  Settings settings = RuntimeRig::test_settings();
  settings.theme = Theme::Dark;
  rig.save_settings(settings);
  EXPECT_EQ(write_voice_note(rig), VoiceNoteReply("Achievements"));
  std::vector<std::string> entries;
  for (const HistoryEntry& entry : open_history(rig.data_dir(), true).entries) entries.push_back(entry.text);
  EXPECT_EQ(entries, (std::vector<std::string>{"Achievements", "Achievements"}));
}

// The settings window saves a change, or removes an own endpoint, and then
// settings.json is held by another program (here a folder in its place) while
// the runtime takes the change and a dictation follows; or dictionary.json is
// damaged. The runtime applies what was saved as it was written, without a
// read of the file back, takes the endpoints again whatever the read gives,
// and reads nothing again at the press, the release or a minute later: the
// dictation runs under the change.
TEST(LiveSettings, ASavedChangeIsAppliedAsWrittenWhileItsFileCannotBeRead) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::JFK);
  const std::string hook = "hotkey: hook reinstalled after settings save (ok; priority raised = false)";
  const std::string applied = "settings: applied live (hotkey = Left Ctrl + Left Win, bidi = true)";
  const std::string text = "Achievements";
  testing::EndpointStub endpoint;
  const auto own_endpoint = [&](RuntimeRig& rig, std::string_view target) {
    ASSERT_TRUE(credential_write(rig.credentials, target,
                                 {.base_url = endpoint.url("/v1"), .model = "m", .key = std::nullopt}));
  };
  const auto as_is = [](RuntimeRig&, Settings&) {};
  const struct {
    const char* what;
    std::function<void(RuntimeRig&, Settings& running)> prepare;
    std::function<void(Settings& saved)> change;  // none: the record is not saved
    std::optional<Dictionary> words;              // the custom words saved
    bool settings_held;                           // after the saves
    std::vector<std::string> lines;               // the live settings' lines, the read's fault cut
    std::string pasted;
    std::function<void(RuntimeRig&)> check;  // none: nothing more to look at
    std::function<void(RuntimeRig&)> stored;  // none: no endpoint is stored or removed
  } cases[] = {
      {"History switched off: neither the dictation nor a voice note is kept",
       [](RuntimeRig& rig, Settings&) {
         HistoryStore earlier = open_history(rig.data_dir(), true);
         ASSERT_TRUE(record_history(earlier, "an earlier dictation", 1));
       },
       [](Settings& saved) { saved.history_enabled = false; }, std::nullopt, true, {hook, applied}, text,
       [&](RuntimeRig& rig) {
         EXPECT_EQ(write_voice_note(rig), VoiceNoteReply(text));
         EXPECT_FALSE(std::filesystem::exists(rig.data_dir() / "history.json"));
       },
       nullptr},
      {"the own speech endpoint switched off: the audio is not posted to it",
       [&](RuntimeRig& rig, Settings& running) {
         running.byo.stt = true;
         own_endpoint(rig, STT_ENDPOINT_TARGET);
         endpoint.answer_with({.body = R"({"text":"Sent away"})"});
       },
       [](Settings& saved) { saved.byo.stt = false; }, std::nullopt, true, {hook, applied}, text,
       [&](RuntimeRig&) { EXPECT_EQ(endpoint.count(), 0); }, nullptr},
      {"the own clean-up endpoint switched off: the text is not posted to it",
       [&](RuntimeRig& rig, Settings& running) {
         running.byo.cleanup = true;
         running.cleanup.level = CleanupLevel::Byo;
         own_endpoint(rig, CLEANUP_ENDPOINT_TARGET);
         endpoint.answer_with({.body = R"({"choices":[{"message":{"content":"Achievements, sent away."}}]})"});
       },
       [](Settings& saved) { saved.byo.cleanup = false; }, std::nullopt, true, {hook, applied}, text,
       [&](RuntimeRig&) { EXPECT_EQ(endpoint.count(), 0); }, nullptr},
      {"Urdu switched to English: the English dictation is taken",
       [](RuntimeRig&, Settings& running) { running.primary_language = Language::Urdu; },
       [](Settings& saved) { saved.primary_language = Language::English; }, std::nullopt, true, {hook, applied},
       text, nullptr, nullptr},
      {"the hotkey moved: the old key is no longer the hotkey", as_is,
       [](Settings& saved) { saved.hotkey = {.vk = 0xA3, .vk2 = std::nullopt, .toggle = false}; }, std::nullopt,
       true, {hook, "settings: applied live (hotkey = Right Ctrl, bidi = true)"}, text,
       [](RuntimeRig&) {
         EXPECT_EQ(hotkey_state().vk.load(), 0xA3u);
         EXPECT_EQ(hotkey_state().vk2.load(), 0u);
       },
       nullptr},
      {"custom words saved: they are used though settings.json cannot be read", as_is, nullptr,
       Dictionary{{Entry{.canonical = "Triumphs", .heard = {"achievements"}}}}, true,
       {"settings: reload FAILED (read) — keeping the running configuration"}, "Triumphs", nullptr, nullptr},
      {"the own speech endpoint removed: the audio is not posted to it though settings.json cannot be read",
       [&](RuntimeRig& rig, Settings& running) {
         running.byo.stt = true;
         own_endpoint(rig, STT_ENDPOINT_TARGET);
         endpoint.answer_with({.body = R"({"text":"Sent away"})"});
       },
       nullptr, std::nullopt, true, {"settings: reload FAILED (read) — keeping the running configuration"}, text,
       [&](RuntimeRig&) { EXPECT_EQ(endpoint.count(), 0); },
       [](RuntimeRig& rig) { ASSERT_TRUE(credential_delete(rig.credentials, STT_ENDPOINT_TARGET)); }},
      {"dictionary.json damaged since the start: its read fails once, and the change is applied once",
       [](RuntimeRig& rig, Settings&) { testing::write_file_bytes(rig.data_dir() / DICTIONARY_FILE_NAME, "{"); },
       [](Settings& saved) { saved.theme = Theme::Dark; }, std::nullopt, false,
       {"settings: custom words reload FAILED (parse) — keeping the running ones", hook, applied}, text, nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RuntimeRig rig(std::nullopt);
    Settings running = RuntimeRig::test_settings();
    c.prepare(rig, running);
    ASSERT_TRUE(write_settings(running, rig.data_dir()));
    rig.start();
    ASSERT_TRUE(rig.live);

    // The window's saves, as it makes them: History switched off deletes the
    // history at once; the page's languages are the session's.
    if (c.change) {
      Settings saved = running;
      c.change(saved);
      if (!saved.history_enabled) std::filesystem::remove(rig.data_dir() / "history.json");
      ASSERT_TRUE(write_settings(saved, rig.data_dir()));
      set_session_languages(std::string(language_code(saved.primary_language)), std::nullopt);
    }
    if (c.words) {
      ASSERT_TRUE(write_dictionary(rig.data_dir(), *c.words));
    }
    if (c.stored) c.stored(rig);
    if (c.settings_held) {
      std::filesystem::rename(rig.data_dir() / "settings.json", rig.data_dir() / "saved");
      std::filesystem::create_directory(rig.data_dir() / "settings.json");
    }
    rig.skip_lines();
    rig.pill.states.clear();
    rig.post(MSG_SETTINGS_CHANGED);
    rig.loop->settle();

    rig.press();
    rig.say(testing::asset_samples(testing::JFK));
    rig.release();
    rig.advance(std::chrono::minutes(1));
    EXPECT_EQ(rig.clipboard.pasted, std::vector<std::string>{c.pasted});
    EXPECT_EQ(rig.pill.states, (std::vector<std::string>{"listening EN", "hidden"}));
    if (c.check) c.check(rig);
    std::vector<std::string> lines;
    static const std::regex fault(R"(\(settings: (read|parse) .*\) — )");
    for (const std::string& line : rig.cycle_lines()) {
      if (line.starts_with("settings: ") || line.starts_with("hotkey: hook")) {
        lines.push_back(std::regex_replace(line, fault, "($1) — "));
      }
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(LiveSettings, AFailedReloadKeepsTheRunningConfigurationAndARestartIsOwedOnce) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  RuntimeRig rig;
  rig.start();
  ASSERT_TRUE(rig.live);
  rig.skip_lines();

  testing::write_file_bytes(rig.data_dir() / "settings.json", "{");
  rig.post(MSG_SETTINGS_CHANGED);
  rig.loop->settle();
  // The endpoints, stored outside settings.json, are taken again all the same.
  const std::vector<std::string> failed = rig.cycle_lines();
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_TRUE(failed[0].starts_with("settings: reload FAILED (settings: parse ")) << failed[0];
  EXPECT_TRUE(failed[0].ends_with(") — keeping the running configuration")) << failed[0];
  EXPECT_EQ(std::vector(failed.begin() + 1, failed.end()),
            (std::vector<std::string>{"byo: cleanup endpoint cleared", "byo: routing now RulesOnly"}));

  // Only the model changes: the restart is owed by this save, not by the next one.
  Settings settings = RuntimeRig::test_settings();
  settings.model = testing::asset_path(testing::MULTILINGUAL_MODEL).string();
  rig.save_settings(settings);
  rig.save_settings(settings);
  const std::string applied = "settings: applied live (hotkey = Left Ctrl + Left Win, bidi = true)";
  EXPECT_EQ(rig.cycle_lines(),
            (std::vector<std::string>{"hotkey: hook reinstalled after settings save (ok; priority raised = false)",
                                      "byo: cleanup endpoint cleared", "byo: routing now RulesOnly",
                                      applied + "; model/threads changed — restart owed, whisper context cannot be "
                                                "swapped in place",
                                      "hotkey: hook reinstalled after settings save (ok; priority raised = false)",
                                      "byo: cleanup endpoint cleared", "byo: routing now RulesOnly", applied}));
}

}  // namespace
}  // namespace sprelo
