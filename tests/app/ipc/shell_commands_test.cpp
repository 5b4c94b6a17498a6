#include "app/ipc/shell_commands.h"

#include <gtest/gtest.h>

#include <format>
#include <memory>
#include <string>

#include "app/settings/apply_settings.h"
#include "core/byo/local_llm.h"
#include "core/i18n/strings.h"
#include "core/models/resolution.h"
#include "core/os/os.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/ipc_calls.h"
#include "tests/support/model_files.h"
#include "tests/support/office_pc.h"
#include "tests/support/threads.h"
#include "winshell/standin/recording_web_shell.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/standin/scripted_system.h"

namespace sprelo {
namespace {

using testing::call_command;
using testing::IpcAnswer;
using testing::rejected;
using testing::resolved;

// Settings as a new "settings.json" holds them, compact, keys in stored order.
constexpr std::string_view NEW_FILE_SETTINGS =
    R"({"hotkey":{"vk":162,"vk2":91,"toggle":false},"model":null,"stt_threads":null,"restore_delay_ms":500,)"
    R"("cleanup":{"level":"rules","remove_fillers":true,"spoken_punctuation":true,"format_times":true,)"
    R"("strip_typographic_dashes":true},"primary_language":"English","secondary_language":null,)"
    R"("bidi_isolation":true,"history_enabled":true,"cpu_benchmark_ms":null,"gpu_backend":null,)"
    R"("byo":{"cleanup":false,"stt":false,"timeout_ms":30000},"first_run_done":false,"instant_capture":false,)"
    R"("pill":{"shows":"both","scale_percent":125},"theme":"system","ui_language":""})";

constexpr std::string_view SAVED_NOT_LIVE =
    R"({"applied_live":false,"needs_restart":false,"warning":null,"restart_requested":false})";

std::string json_path(const std::filesystem::path& path) { return json_string(path.string()); }

// No clean-up server sits beside the test program: the card's sentence names where it was looked for.
std::string server_missing_text() {
  const std::filesystem::path server = llama_server_path(executable_path().value().parent_path());
  return json_string(std::format("Smart-fix is not available in this copy of Sprelo: its local model server is "
                                 "missing (\u2066{}\u2069). Dictations are cleaned up by the rules only.",
                                 server.string()));
}

// The handler over the shell's own commands for one fresh data directory,
// with no engine running and nothing installed.
class ShellCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ui_table("en", {});
    publish_loaded_model_info(std::nullopt);
    auto table = std::make_shared<CommandTable>();
    add_shell_commands(*table, {[this] { return testing::office_pc(home_.path()); }, system_, applier_.as_seam(),
                                [this] { ++restarts_; }, shell_,
                                DownloadEnvironment{.host_origin = "http://127.0.0.1:9", .sleep = [](std::chrono::milliseconds) {}}});
    handler_ = invoke_handler(table, tasks_);
  }

  IpcAnswer call(std::string_view command, std::string_view args = "{}") {
    return call_command(handler_, command, args);
  }

  testing::TempDir home_;
  ScriptedSystem system_;
  ScriptedDialogs dialogs_;
  AppSlots slots_;
  SettingsApplier applier_{{home_.path(), dialogs_, system_, slots_, nullptr, nullptr}};
  std::shared_ptr<RecordingWebShell> shell_ = std::make_shared<RecordingWebShell>();
  int restarts_ = 0;
  TaskRuntime tasks_;
  IpcHandler handler_;
};

TEST_F(ShellCommands, AnswerEveryCommandWithItsRecordOrItsFault) {
  const std::string models = json_path(models_dir(home_.path()));
  struct Case {
    std::string command;
    std::string args;
    IpcAnswer answer;
    bool model_installed = false;  // a complete whisper-base-q5 is in the models folder from here on
  };
  const Case cases[] = {
      {"get_status", "{}",
       resolved(R"({"ready":false,"sentence":"Sprelo needs its speech model before it can hear you. Download it )"
                R"(here.","fix":"download_model"})")},
      {"get_settings", "{}", resolved(std::string(NEW_FILE_SETTINGS))},
      {"get_app_info", "{}",
       resolved(std::format(R"({{"version":"0.5.0","data_dir":{},"settings_path":{},"models_dir":{},"log_path":{},)"
                            R"("has_model":false,"platform":"windows","key_names":[],"region":"",)"
                            R"("local_cleanup_unavailable":{}}})",
                            json_path(home_.path()), json_path(home_.path() / "settings.json"), models,
                            json_path(home_.path() / "logs" / "sprelo.log"), server_missing_text()))},
      {"save_settings", std::format(R"({{"settings":{}}})", NEW_FILE_SETTINGS), resolved(std::string(SAVED_NOT_LIVE))},
      {"save_settings", "{}",
       rejected("invalid args `settings` for command `save_settings`: command save_settings missing required key "
                "settings")},
      {"save_settings", R"({"settings":{"theme":"Dark"}})",
       rejected("invalid args `settings` for command `save_settings`: unknown variant `Dark`, expected one of `dark`, "
                "`light`, `system`")},
      {"restart_app", "{}", resolved("null")},
      {"use_auto_model", "{}", resolved(std::string(SAVED_NOT_LIVE))},
      {"select_model", R"({"id":"whisper-tiny"})",
       rejected("ggml-tiny.bin is not fully downloaded yet. Download it before selecting it")},
      {"select_model", R"({"id":"whisper-base-q5"})", resolved(std::string(SAVED_NOT_LIVE)), true},
      {"select_model", R"({"id":"nope"})", rejected("unknown model id: nope")},
      {"select_model", "{}",
       rejected("invalid args `id` for command `select_model`: command select_model missing required key id")},
      {"select_model", R"({"id":5})",
       rejected("invalid args `id` for command `select_model`: invalid type: integer `5`, expected a string")},
      {"remove_model", R"({"id":"nope"})", rejected("unknown model id: nope")},
      {"remove_model", R"({"id":true})",
       rejected("invalid args `id` for command `remove_model`: invalid type: boolean `true`, expected a string")},
      {"download_model", R"({"id":"nope","select":true})", rejected("unknown model id: nope")},
      {"download_model", R"({"id":"whisper-tiny","select":"yes"})",
       rejected("invalid args `select` for command `download_model`: invalid type: string \"yes\", expected a "
                "boolean")},
      {"list_models", R"({"primary":3})",
       rejected("invalid args `primary` for command `list_models`: invalid type: integer `3`, expected a string")},
      {"get_pair_advice", R"({"primary":"Klingon"})", rejected("unknown language: Klingon")},
      {"get_statu", "{}", rejected("Command get_statu not found")},
  };
  for (const Case& c : cases) {
    if (c.model_installed) testing::install_catalog_model(models_dir(home_.path()), "whisper-base-q5");
    EXPECT_EQ(call(c.command, c.args), c.answer) << c.command << " " << c.args;
  }
  EXPECT_EQ(restarts_, 1);
}

TEST_F(ShellCommands, ModelListsAndAdviceAnswerTheirRecords) {
  ASSERT_TRUE(call("get_settings").ok);  // the settings file exists from here on
  const IpcAnswer status = call("get_model_status");
  ASSERT_TRUE(status.ok) << status.text;
  EXPECT_TRUE(status.text.starts_with(R"({"has_stt_model":false,"installed":[],"recommended":{"id":)")) << status.text;
  EXPECT_TRUE(status.text.ends_with(std::format(R"("models_dir":{}}})", json_path(models_dir(home_.path())))));

  // Secondary null and secondary left out both list for the primary alone.
  const IpcAnswer english = call("list_models", R"({"primary":"English"})");
  ASSERT_TRUE(english.ok) << english.text;
  EXPECT_TRUE(english.text.starts_with(R"([{"id":")")) << english.text;
  EXPECT_EQ(call("list_models", R"({"primary":"English","secondary":null})"), english);
  EXPECT_NE(call("list_models", R"({"primary":"English","secondary":"Urdu"})"), english);

  const IpcAnswer advice = call("get_pair_advice", R"({"primary":"Urdu"})");
  ASSERT_TRUE(advice.ok) << advice.text;
  EXPECT_TRUE(advice.text.starts_with(R"({"fix":"download","message":")")) << advice.text;
  EXPECT_NE(advice.text.find(R"("languages":["Urdu"],"recommended":{)"), std::string::npos) << advice.text;
}

TEST_F(ShellCommands, StatusFollowsTheModelThatRunsOrWouldLoad) {
  Settings urdu = default_settings();
  urdu.primary_language = Language::Urdu;
  urdu.model = "ggml-base.en.bin";
  ASSERT_TRUE(write_settings(urdu, home_.path()));
  testing::install_catalog_model(models_dir(home_.path()), "whisper-base-en");
  const IpcAnswer mismatch = call("get_status");
  EXPECT_TRUE(mismatch.text.starts_with(R"({"ready":false,"sentence":")")) << mismatch.text;
  EXPECT_TRUE(mismatch.text.ends_with(R"(,"fix":"change_model"})")) << mismatch.text;

  ASSERT_TRUE(write_settings(default_settings(), home_.path()));
  EXPECT_EQ(call("get_status"),
            resolved(R"({"ready":true,"sentence":"All good! Hold Left Ctrl + Left Win for English.","fix":null})"));
}

TEST_F(ShellCommands, AnUnreadableSettingsFileFailsTheReadButNotTheStatus) {
  testing::write_file_bytes(home_.path() / "settings.json", "{ not json");
  const IpcAnswer settings = call("get_settings");
  EXPECT_FALSE(settings.ok);
  EXPECT_TRUE(settings.text.starts_with("settings: parse ")) << settings.text;
  EXPECT_TRUE(call("get_status").ok);
}

TEST_F(ShellCommands, AppInfoFindsModelFilesByExtensionInAnyCase) {
  const auto has_model = [&] { return call("get_app_info").text.find(R"("has_model":true)") != std::string::npos; };
  std::filesystem::create_directories(models_dir(home_.path()));
  EXPECT_FALSE(has_model());
  testing::write_file_bytes(models_dir(home_.path()) / "notes.txt", "");
  testing::write_file_bytes(models_dir(home_.path()) / "bin", "");
  EXPECT_FALSE(has_model());
  testing::write_file_bytes(models_dir(home_.path()) / "MODEL.BIN", "");
  EXPECT_TRUE(has_model());
}

TEST_F(ShellCommands, ADownloadStartsAndEndsWithItsEventWithoutSelecting) {
  const auto threads_before = testing::running_threads();
  ASSERT_TRUE(threads_before);
  EXPECT_EQ(call("download_model", R"({"id":"whisper-tiny-q5"})"), resolved("null"));
  ASSERT_TRUE(testing::eventually([&] {
    for (const auto& event : shell_->events()) {
      if (event.name == "model-download-done") return true;
    }
    return false;
  }));
  for (const auto& event : shell_->events()) {
    if (event.name == "model-download-done") {
      EXPECT_TRUE(event.payload.starts_with(R"({"id":"whisper-tiny-q5","ok":false,)")) << event.payload;
      EXPECT_TRUE(event.payload.ends_with(R"("selectable":false})")) << event.payload;
    }
  }
  EXPECT_TRUE(testing::threads_wind_down_to(*threads_before));
}

}  // namespace
}  // namespace sprelo
