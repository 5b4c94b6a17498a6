#include "core/models/commands.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/models/json.h"
#include "core/store/settings_file.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/http_server.h"
#include "tests/support/model_files.h"
#include "tests/support/model_gate.h"
#include "tests/support/office_pc.h"

namespace sprelo {
namespace {

using testing::ModelGateWatch;
using testing::office_pc;

const std::expected<void, std::string> DONE;

void install(const std::filesystem::path& data_dir, std::string_view id, std::int64_t size_change = 0) {
  testing::install_catalog_model(data_dir / "models", id, size_change);
}

Settings saved(const std::filesystem::path& data_dir, Language primary, std::optional<std::string> model) {
  Settings settings;
  settings.primary_language = primary;
  settings.model = std::move(model);
  EXPECT_TRUE(write_settings(settings, data_dir));
  return settings;
}

// The application shell's apply_settings as the commands see it: it notes
// every record it is given and answers as told.
struct ShellStandIn {
  std::vector<Settings> applied;
  std::expected<SaveOutcome, std::string> answer =
      SaveOutcome{.applied_live = true, .needs_restart = true, .warning = "w", .restart_requested = false};

  ApplySettings apply() {
    return [this](const Settings& settings) {
      applied.push_back(settings);
      return answer;
    };
  }
};

TEST(SelectModel, PinsACompleteModelAndOpensTheGateWhateverTheShellSays) {
  testing::TempDir dir;
  Settings settings = saved(dir.path(), Language::Urdu, std::nullopt);
  install(dir.path(), "whisper-small");
  ShellStandIn shell;
  ModelGateWatch gate;

  EXPECT_EQ(select_model(office_pc(dir.path()), shell.apply(), "whisper-small"), shell.answer);
  settings.model = "ggml-small.bin";
  EXPECT_EQ(shell.applied, std::vector<Settings>{settings});
  EXPECT_TRUE(gate.opened());

  shell.answer = std::unexpected("write settings.json: Read-only file system");
  EXPECT_EQ(select_model(office_pc(dir.path()), shell.apply(), "whisper-small"), shell.answer);
  EXPECT_TRUE(gate.opened());
}

TEST(SelectModel, RefusesUnknownAndIncompleteModels) {
  testing::TempDir dir;
  saved(dir.path(), Language::English, std::nullopt);
  install(dir.path(), "whisper-small", -1);
  ShellStandIn shell;
  ModelGateWatch gate;

  EXPECT_EQ(select_model(office_pc(dir.path()), shell.apply(), "nope"),
            std::unexpected(std::string("unknown model id: nope")));
  EXPECT_EQ(select_model(office_pc(dir.path()), shell.apply(), "whisper-small"),
            std::unexpected(std::string("ggml-small.bin is not fully downloaded yet. Download it before selecting it")));
  EXPECT_EQ(select_model(office_pc(dir.path()), shell.apply(), "whisper-base"),
            std::unexpected(std::string("ggml-base.bin is not fully downloaded yet. Download it before selecting it")));
  EXPECT_TRUE(shell.applied.empty());
  EXPECT_FALSE(gate.opened());
}

TEST(UseAutoModel, UnpinsThroughTheShellAndLeavesTheGateAlone) {
  testing::TempDir dir;
  Settings settings = saved(dir.path(), Language::French, "ggml-small.bin");
  ShellStandIn shell;
  ModelGateWatch gate;

  EXPECT_EQ(use_auto_model(office_pc(dir.path()), shell.apply()), shell.answer);
  settings.model.reset();
  EXPECT_EQ(shell.applied, std::vector<Settings>{settings});
  EXPECT_FALSE(gate.opened());

  testing::TempDir unreadable;
  std::filesystem::create_directories(unreadable.path() / "settings.json");
  const auto failed = use_auto_model(office_pc(unreadable.path()), shell.apply());
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("settings: ")) << failed.error();
}

TEST(RemoveModel, NeverTheModelDictationDependsOn) {
  testing::TempDir dir;
  saved(dir.path(), Language::English, "ggml-small.bin");
  install(dir.path(), "whisper-small");
  EXPECT_EQ(remove_model(office_pc(dir.path()), "whisper-small"),
            std::unexpected(std::string("ggml-small.bin is the model Sprelo is set to use. Choose a different one first")));
  EXPECT_EQ(remove_model(office_pc(dir.path()), "nope"), std::unexpected(std::string("unknown model id: nope")));

  // On Auto, English on this machine: the English model first, then the multilingual ones.
  saved(dir.path(), Language::English, std::nullopt);
  std::filesystem::remove(dir.path() / "models" / "ggml-small.bin");
  install(dir.path(), "whisper-base");
  EXPECT_EQ(remove_model(office_pc(dir.path()), "whisper-base"),
            std::unexpected(std::string(
                "ggml-base.bin is the only model Sprelo can still use on Auto. Download another one first, or "
                "dictation would stop working with nothing on screen to say why")));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "models" / "ggml-base.bin"));

  install(dir.path(), "whisper-tiny-q5", -100);  // any file counts for Auto, complete or not
  EXPECT_EQ(remove_model(office_pc(dir.path()), "whisper-base"), DONE);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "models" / "ggml-base.bin"));
}

TEST(RemoveModel, DropsTheRecordLineAndRewritesTheRecord) {
  testing::TempDir dir;
  saved(dir.path(), Language::English, std::nullopt);
  const auto models = dir.path() / "models";
  Installed record;
  record_installed_model(record, *catalog_entry("whisper-small"));
  record_installed_model(record, *catalog_entry("whisper-tiny"));
  ASSERT_TRUE(save_installed_manifest(record, models));

  // The file is already gone: only the line goes.
  EXPECT_EQ(remove_model(office_pc(dir.path()), "whisper-small"), DONE);
  EXPECT_EQ(load_installed_manifest(models).models.size(), 1u);
  EXPECT_TRUE(load_installed_manifest(models).models.contains("whisper-tiny"));

  testing::write_file_bytes(models / "installed.json", "not a record");
  EXPECT_EQ(remove_model(office_pc(dir.path()), "whisper-tiny"), DONE);
  const auto bytes = testing::read_file_bytes(models / "installed.json");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "{\n  \"models\": {}\n}");
}

TEST(RemoveModel, ReportsAFileThatCannotBeDeleted) {
  testing::TempDir dir;
  saved(dir.path(), Language::English, std::nullopt);
  std::filesystem::create_directories(dir.path() / "models" / "ggml-tiny.bin" / "inside");

  const auto removed = remove_model(office_pc(dir.path()), "whisper-tiny");

  ASSERT_FALSE(removed.has_value());
  EXPECT_TRUE(removed.error().starts_with("could not delete ggml-tiny.bin: ")) << removed.error();
  EXPECT_GT(removed.error().size(), std::string("could not delete ggml-tiny.bin: ").size());
}

TEST(VerifyModel, TheDigestDecidesWhereTheSizeAloneWouldPass) {
  testing::TempDir dir;
  install(dir.path(), "whisper-tiny-q5");  // the right size, but not the right bytes

  EXPECT_EQ(verify_model(office_pc(dir.path()), "whisper-tiny-q5"),
            (IntegrityReport{"whisper-tiny-q5", Integrity::ChecksumMismatch}));
  EXPECT_EQ(verify_model(office_pc(dir.path()), "whisper-base"), (IntegrityReport{"whisper-base", Integrity::Missing}));
  EXPECT_EQ(verify_model(office_pc(dir.path()), "nope"), std::unexpected(std::string("unknown model id: nope")));
  EXPECT_EQ(integrity_report_json({"whisper-base", Integrity::Missing}), R"({"id":"whisper-base","integrity":"Missing"})");
}

// Keeps the events of a download that runs on its own thread.
class RecordingEvents final : public EventSink {
 public:
  bool emit(std::string_view event, std::string_view json_payload) override {
    std::lock_guard lock(mutex_);
    if (event == "model-download-done") done_ = std::string(json_payload);
    return true;
  }
  std::optional<std::string> done() const {
    std::lock_guard lock(mutex_);
    return done_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> done_;
};

TEST(DownloadModel, StartsTheDownloadIntoTheModelsFolderAndReturnsAtOnce) {
  testing::TempDir dir;
  const testing::LoopbackHttpServer host([](httplib::Server& server) {
    server.Get("/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin",
               [](const httplib::Request&, httplib::Response& response) { response.status = 410; });
  });
  auto events = std::make_shared<RecordingEvents>();

  EXPECT_EQ(download_model(office_pc(dir.path()), events, {.host_origin = host.url()}, "nope", true),
            std::unexpected(std::string("unknown model id: nope")));
  ASSERT_TRUE(download_model(office_pc(dir.path()), events, {.host_origin = host.url()}, "whisper-tiny", true));

  ASSERT_TRUE(testing::eventually([&] { return events->done().has_value(); }));
  EXPECT_EQ(events->done(),
            std::format(R"j({{"id":"whisper-tiny","ok":false,"error":"the download servers did not finish sending it )j"
                        R"j(after several tries (127.0.0.1:{}: http status: 410)","selectable":false}})j",
                        host.port()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "models"));
}

TEST(SaveOutcomeJson, KeysInOrderWithAnAbsentWarningAsNull) {
  EXPECT_EQ(save_outcome_json({.applied_live = true, .needs_restart = false, .warning = std::nullopt,
                               .restart_requested = true}),
            R"({"applied_live":true,"needs_restart":false,"warning":null,"restart_requested":true})");
  EXPECT_EQ(save_outcome_json({.applied_live = false, .needs_restart = true, .warning = "English-only",
                               .restart_requested = false}),
            R"({"applied_live":false,"needs_restart":true,"warning":"English-only","restart_requested":false})");
}

}  // namespace
}  // namespace sprelo
