// The store, log and flag commands as the settings page calls them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/store/diagnostic_log.h"
#include "core/store/history.h"
#include "core/store/runtime_services.h"
#include "tests/app/commands/command_rig.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

using testing::CommandRig;
using testing::IpcAnswer;
using testing::rejected;
using testing::resolved;
using testing::write_file_bytes;

using StoreCommands = CommandRig;

std::string text_of(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = testing::read_file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

void record_dictations(const std::filesystem::path& data_dir, int count) {
  HistoryStore store = open_history(data_dir, true);
  for (int i = 1; i <= count; ++i) ASSERT_TRUE(record_history(store, "note " + std::to_string(i), 1000 + i));
}

void switch_history(const std::filesystem::path& data_dir, bool on) {
  write_file_bytes(data_dir / "settings.json", on ? R"({"history_enabled": true})" : R"({"history_enabled": false})");
}

TEST_F(StoreCommands, HistoryIsAnsweredNewestFirstAndOnlyWhileSwitchedOn) {
  record_dictations(data_dir(), 25);
  const std::string newest_first = [] {
    std::string json = "[";
    for (int i = 25; i >= 6; --i) {
      json += std::format(R"({{"at_unix_secs":{},"text":"note {}"}})", 1000 + i, i) + (i > 6 ? "," : "");
    }
    return json + "]";
  }();
  EXPECT_EQ(call("get_history"), resolved(newest_first)) << "no settings file: history is on";

  switch_history(data_dir(), false);
  EXPECT_EQ(call("get_history"), resolved("[]"));

  write_file_bytes(data_dir() / "settings.json", "{ not json");
  EXPECT_EQ(call("get_history"), resolved(newest_first)) << "unreadable settings count as history on";
}

TEST_F(StoreCommands, WipingHistoryDeletesItsFilesWhetherOnOrOffAndTellsTheRuntime) {
  const struct {
    const char* name;
    bool history_on;
    bool runtime_running;
  } cases[] = {
      {"on, runtime running", true, true},
      {"off, before the runtime", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record_dictations(data_dir(), 2);
    write_file_bytes(data_dir() / "history.json.bad", "[");
    switch_history(data_dir(), c.history_on);
    if (c.runtime_running) start_runtime();
    const std::size_t posted_before = runtime.posted().size();

    EXPECT_EQ(call("wipe_history"), resolved("null"));
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "history.json"));
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "history.json.bad"));
    EXPECT_EQ(runtime.posted().size() - posted_before, c.runtime_running ? 1u : 0u);
    install_runtime_window(nullptr);
  }
  start_runtime();
  EXPECT_EQ(call("wipe_history"), resolved("null")) << "no history file is no failure";
  EXPECT_EQ(runtime.posted(), (std::vector<std::uint32_t>{MSG_SETTINGS_CHANGED, MSG_SETTINGS_CHANGED}))
      << "a wipe before the runtime window exists posted nothing";
}

TEST_F(StoreCommands, AFailedWipeAnswersTheErrorAndPostsNothing) {
  start_runtime();
  std::filesystem::create_directories(data_dir() / "history.json" / "inside");
  EXPECT_EQ(call("wipe_history"), rejected("history: wipe: " + testing::FOLDER_NOT_DELETABLE));
  EXPECT_TRUE(runtime.posted().empty());
}

TEST_F(StoreCommands, CustomWordsAreSeededReadAndSavedNormalised) {
  start_runtime();
  const std::string seed =
      R"({"entries":[{"canonical":"Sprelo","heard":["sprelo","spreelo","sprello","sprailo","spray low"]}]})";
  EXPECT_EQ(call("get_dictionary"), resolved(seed));
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "dictionary.json")) << "the seed is written";

  EXPECT_EQ(call("save_dictionary",
                 R"({"dict":{"entries":[{"canonical":"  Karachi  ","heard":["  KaraCHI  ","   "]},)"
                 R"({"canonical":"   ","heard":["x"]}]}})"),
            resolved("null"));
  EXPECT_EQ(text_of(data_dir() / "dictionary.json"),
            "{\n  \"entries\": [\n    {\n      \"canonical\": \"Karachi\",\n      \"heard\": [\n"
            "        \"karachi\"\n      ]\n    }\n  ]\n}");
  EXPECT_EQ(call("get_dictionary"), resolved(R"({"entries":[{"canonical":"Karachi","heard":["karachi"]}]})"));
  EXPECT_EQ(runtime.posted(), std::vector<std::uint32_t>{MSG_SETTINGS_CHANGED});
}

TEST_F(StoreCommands, CustomWordFailuresAnswerTheStoreErrorAndPostNothing) {
  start_runtime();
  EXPECT_EQ(call("save_dictionary", "{}"),
            rejected("invalid args `dict` for command `save_dictionary`: command save_dictionary missing required "
                     "key dict"));
  const IpcAnswer wrong_type = call("save_dictionary", R"({"dict":{"entries":[{"heard":[]}]}})");
  EXPECT_FALSE(wrong_type.ok);
  EXPECT_TRUE(wrong_type.text.starts_with("invalid args `dict` for command `save_dictionary`: ")) << wrong_type;

  write_file_bytes(data_dir() / "dictionary.json", "{ not json");
  const IpcAnswer unreadable = call("get_dictionary");
  EXPECT_FALSE(unreadable.ok);
  EXPECT_TRUE(unreadable.text.starts_with("settings: parse ")) << unreadable;
  EXPECT_EQ(text_of(data_dir() / "dictionary.json"), "{ not json") << "the user's file stays";

  std::filesystem::remove(data_dir() / "dictionary.json");
  std::filesystem::create_directories(data_dir() / "dictionary.json" / "inside");
  const IpcAnswer unwritable = call("save_dictionary", R"({"dict":{"entries":[]}})");
  EXPECT_FALSE(unwritable.ok);
  EXPECT_TRUE(unwritable.text.starts_with("settings: write ")) << unwritable;
  EXPECT_TRUE(runtime.posted().empty());
}

TEST_F(StoreCommands, OpeningTheLogShowsTheFileOrItsNewFolder) {
  const std::filesystem::path logs = data_dir() / "logs";
  system.answer_open_shell({});
  EXPECT_EQ(call("open_log"), resolved("null"));
  EXPECT_TRUE(std::filesystem::is_directory(logs)) << "a fresh installation gets its logs folder";

  append_log_line(log_file_path(data_dir()), "startup: test");
  EXPECT_EQ(call("open_log"), resolved("null"));
  EXPECT_EQ(system.shell_openings(),
            (std::vector<ScriptedSystem::ShellOpening>{{logs, ShellView::Folder},
                                                        {logs / "sprelo.log", ShellView::SelectFile}}));

  system.answer_open_shell(std::unexpected("The system cannot find the file specified."));
  EXPECT_EQ(call("open_log"), rejected("could not open explorer.exe: The system cannot find the file specified."));
}

TEST_F(StoreCommands, ClearingTheLogDeletesBothFilesAndMissingOnesAreFine) {
  const DiagnosticLog log = log_file_path(data_dir());
  EXPECT_EQ(call("clear_log"), resolved("null")) << "neither file exists";

  write_file_bytes(log.path, "[1] a\n");
  write_file_bytes(old_log_path(log), "[0] b\n");
  EXPECT_EQ(call("clear_log"), resolved("null"));
  EXPECT_FALSE(std::filesystem::exists(log.path));
  EXPECT_FALSE(std::filesystem::exists(old_log_path(log)));

  std::filesystem::create_directories(log.path / "inside");
  write_file_bytes(old_log_path(log), "[0] b\n");
  EXPECT_EQ(call("clear_log"), rejected("could not delete the diagnostic log: " + testing::FOLDER_NOT_DELETABLE));
  EXPECT_TRUE(std::filesystem::exists(old_log_path(log))) << "the twin is not tried after a failure";
}

TEST_F(StoreCommands, VerifyingAModelAnswersItsIntegrityOrRefusesAnUnknownId) {
  EXPECT_EQ(call("verify_model", R"({"id":"whisper-tiny"})"), resolved(R"({"id":"whisper-tiny","integrity":"Missing"})"));
  EXPECT_EQ(call("verify_model", R"({"id":"nope"})"), rejected("unknown model id: nope"));
}

TEST_F(StoreCommands, FlagCommandsSetTheRoutesAndAnswerNull) {
  const struct {
    const char* command;
    std::atomic<bool>& flag;
  } cases[] = {
      {"arm_self_test", armed_routes().self_test},
      {"arm_try_it", armed_routes().try_it},
      {"arm_hotkey_test", armed_routes().hotkey_test},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(call(c.command, R"({"on":true})"), resolved("null"));
    EXPECT_TRUE(c.flag.load());
    EXPECT_EQ(call(c.command, "{}"),
              rejected(std::format("invalid args `on` for command `{0}`: command {0} missing required key on", c.command)));
    EXPECT_TRUE(c.flag.load()) << "a rejected call changes nothing";
    EXPECT_EQ(call(c.command, R"({"on":false})"), resolved("null"));
    EXPECT_FALSE(c.flag.load());
  }
}

TEST_F(StoreCommands, HotkeyAndPermissionQuestionsAnswerWithoutFailing) {
  EXPECT_EQ(call("is_hotkey_live"), resolved("false"));
  hotkey_live = true;
  EXPECT_EQ(call("is_hotkey_live"), resolved("true"));

  EXPECT_EQ(call("page_key_edge", R"({"vk":162,"down":true})"), resolved("null")) << "no hook thread runs";
  EXPECT_FALSE(call("page_key_edge", R"({"vk":-1,"down":true})").ok);

  EXPECT_EQ(call("get_mac_permissions"),
            resolved(R"({"applies":false,"microphone":"granted","input_monitoring":true,"accessibility":true})"));
  EXPECT_EQ(call("request_mac_permission", R"({"kind":"microphone","pane":false})"), rejected("macOS only"));
}

}  // namespace
}  // namespace sprelo
