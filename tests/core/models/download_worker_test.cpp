#include "core/models/download_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/models/installed.h"
#include "core/store/settings_file.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/http_server.h"
#include "tests/support/model_gate.h"
#include "tests/support/test_model.h"
#include "tests/support/threads.h"

namespace sprelo {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::LoopbackHttpServer;
using testing::ModelGateWatch;
using testing::TestModel;
using testing::write_file_bytes;

constexpr std::string_view MODEL_PATH = "/tester/models/resolve/main/test-model.bin";

// Keeps every event, from any thread.
class RecordingEvents final : public EventSink {
 public:
  bool emit(std::string_view event, std::string_view json_payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, json_payload);
    return true;
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> payloads(std::string_view event) const {
    std::vector<std::string> found;
    for (const auto& [name, payload] : events()) {
      if (name == event) found.push_back(payload);
    }
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// A clock that moves a fixed step each time it is read, and pauses that do not wait.
struct SteppingClock {
  std::chrono::milliseconds step;
  std::chrono::steady_clock::time_point now{};
  std::atomic<int> readings = 0;  // also looked at from the test's thread

  DownloadEnvironment environment(std::string origin) {
    return {.host_origin = std::move(origin),
            .clock =
                [this] {
                  ++readings;
                  return now += step;
                },
            .sleep = [](std::chrono::milliseconds) {}};
  }
};

LoopbackHttpServer serving(const std::string& body) {
  return LoopbackHttpServer([&body](httplib::Server& server) {
    server.Get(std::string(MODEL_PATH), [&body](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, "application/octet-stream");
    });
  });
}

TEST(ModelDownloadWorker, DownloadsRecordsOpensTheGateAndReportsTheEndOnce) {
  testing::TempDir dir;
  const TestModel model(400'000);
  const LoopbackHttpServer host = serving(model.bytes());
  SteppingClock clock{.step = 30ms};
  RecordingEvents events;
  ModelGateWatch gate;

  model_download_worker(events, dir.path(), model.entry(), true, clock.environment(host.url()));

  const auto all = events.events();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), (std::pair<std::string, std::string>(
                            "model-download-done",
                            R"({"id":"test-model","ok":true,"error":null,"selectable":true})")));
  EXPECT_EQ(events.payloads(DOWNLOAD_DONE_EVENT).size(), 1u);
  // One clock reading at the start, one per piece written; 30 ms apart, so
  // every fourth piece may report.
  const auto progress = events.payloads(DOWNLOAD_PROGRESS_EVENT);
  EXPECT_EQ(progress.size(), static_cast<std::size_t>((clock.readings - 1) / 4));
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(progress.front().starts_with(R"({"id":"test-model","downloaded":)")) << progress.front();

  const Installed record = load_installed_manifest(dir.path() / "models");
  ASSERT_TRUE(record.models.contains("test-model"));
  EXPECT_EQ(record.models.at("test-model").sha256, model.entry().sha256);
  EXPECT_EQ(model_integrity(dir.path() / "models", model.entry(), true), Integrity::Ok);
  EXPECT_TRUE(gate.opened());
}

TEST(ModelDownloadWorker, AModelAlreadyInPlaceReportsOneFullProgressOnlyAfter100Ms) {
  const TestModel model(5000);
  for (const auto step : {0ms, 99ms, 100ms}) {
    SCOPED_TRACE(step.count());
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "models");
    write_file_bytes(dir.path() / "models" / "test-model.bin", model.bytes());
    SteppingClock clock{.step = step};
    RecordingEvents events;
    ModelGateWatch gate;

    model_download_worker(events, dir.path(), model.entry(), false, clock.environment("http://127.0.0.1:1"));

    const auto progress = events.payloads(DOWNLOAD_PROGRESS_EVENT);
    if (step < 100ms) {
      EXPECT_TRUE(progress.empty());
    } else {
      EXPECT_EQ(progress,
                std::vector<std::string>{R"({"id":"test-model","downloaded":5000,"total":5000,"percent":100.0})"});
    }
    EXPECT_EQ(events.payloads(DOWNLOAD_DONE_EVENT),
              std::vector<std::string>{R"({"id":"test-model","ok":true,"error":null,"selectable":false})"});
    EXPECT_TRUE(gate.opened());
  }
}

TEST(ModelDownloadWorker, AFailureReportsTheHostAndLeavesGateAndRecordAlone) {
  testing::TempDir dir;
  const TestModel model(5000);
  const LoopbackHttpServer host([](httplib::Server& server) {
    server.Get(std::string(MODEL_PATH), [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
    });
  });
  SteppingClock clock{.step = 0ms};
  RecordingEvents events;
  ModelGateWatch gate;

  model_download_worker(events, dir.path(), model.entry(), true, clock.environment(host.url()));

  EXPECT_EQ(events.events(),
            (std::vector<std::pair<std::string, std::string>>{
                {"model-download-done",
                 std::format(R"j({{"id":"test-model","ok":false,"error":"the download servers did not finish sending )j"
                             R"j(it after several tries (127.0.0.1:{}: http status: 404)","selectable":false}})j",
                             host.port())}}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "models" / "installed.json"));
  EXPECT_FALSE(gate.opened());
}

TEST(ModelDownloadWorker, ASecondDownloadOfTheSameModelWaitsForTheFirst) {
  testing::TempDir dir;
  const TestModel model(200'000);
  std::mutex mutex;
  std::condition_variable changed;
  int requests = 0;
  bool release = false;
  const LoopbackHttpServer host([&](httplib::Server& server) {
    server.Get(std::string(MODEL_PATH), [&](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex);
      ++requests;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      response.set_content(model.bytes(), "application/octet-stream");
    });
  });
  SteppingClock first_clock{.step = 0ms};
  SteppingClock second_clock{.step = 0ms};
  RecordingEvents events;

  std::thread first([&] {
    model_download_worker(events, dir.path(), model.entry(), false, first_clock.environment(host.url()));
  });
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, testing::GENEROUS_DEADLINE, [&] { return requests == 1; }));
  }
  std::thread second([&] {
    model_download_worker(events, dir.path(), model.entry(), false, second_clock.environment(host.url()));
  });
  // The second worker has started: from here on it either waits for the
  // first or, were it not to, sends its own request while the first is held.
  EXPECT_TRUE(eventually([&] { return second_clock.readings > 0; }));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  first.join();
  second.join();

  EXPECT_EQ(requests, 1);  // the second worker found the verified file in place
  EXPECT_EQ(events.payloads(DOWNLOAD_DONE_EVENT),
            std::vector<std::string>(2, R"({"id":"test-model","ok":true,"error":null,"selectable":false})"));
}

TEST(DownloadSelectable, OnlyWhenAskedAndTheModelServesTheConfiguredLanguages) {
  const struct {
    const char* name;
    std::string_view id;
    bool select;
    Language primary;
    std::optional<Language> secondary;
    bool selectable;
  } cases[] = {
      {"not asked", "whisper-base", false, Language::English, std::nullopt, false},
      {"multilingual", "whisper-base", true, Language::Urdu, Language::English, true},
      {"English-only for English", "whisper-base-en", true, Language::English, std::nullopt, true},
      {"English-only for English twice", "whisper-base-en", true, Language::English, Language::English, true},
      {"English-only with a second language", "whisper-base-en", true, Language::English, Language::Spanish, false},
      {"English-only for French", "whisper-base-en", true, Language::French, std::nullopt, false},
      {"a clean-up model", "qwen3-1.7b-q4", true, Language::English, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    Settings settings;
    settings.primary_language = c.primary;
    settings.secondary_language = c.secondary;
    ASSERT_TRUE(write_settings(settings, dir.path()));
    EXPECT_EQ(download_selectable(dir.path(), *catalog_entry(c.id), c.select), c.selectable);
  }
  testing::TempDir unreadable;
  std::filesystem::create_directories(unreadable.path() / "settings.json");  // a folder cannot be read
  EXPECT_FALSE(download_selectable(unreadable.path(), *catalog_entry("whisper-base"), true));
}

TEST(DownloadPayloads, ProgressAndDoneAsJson) {
  const struct {
    DownloadProgress progress;
    std::string_view json;
  } cases[] = {
      {download_progress("whisper-tiny", 1, 3), R"({"id":"whisper-tiny","downloaded":1,"total":3,"percent":33.333332})"},
      {download_progress("whisper-tiny", 9, 8), R"({"id":"whisper-tiny","downloaded":9,"total":8,"percent":100.0})"},
      {download_progress("whisper-tiny", 0, 0), R"({"id":"whisper-tiny","downloaded":0,"total":0,"percent":null})"},
      {download_progress("whisper-tiny", 5, std::nullopt),
       R"({"id":"whisper-tiny","downloaded":5,"total":null,"percent":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_progress_json(c.progress), c.json);
  EXPECT_EQ(download_progress("m", 1, 3).percent, 100.0f / 3.0f);

  EXPECT_EQ(download_done_json({.id = "whisper-base", .ok = false, .error = "io: \"disk\" full", .selectable = false}),
            R"({"id":"whisper-base","ok":false,"error":"io: \"disk\" full","selectable":false})");
}

TEST(StartModelDownload, RunsTheWorkerOnItsOwnThread) {
  testing::TempDir dir;
  static const TestModel model(3000);
  auto events = std::make_shared<RecordingEvents>();
  ModelGateWatch gate;
  const auto threads_before = testing::running_threads();
  ASSERT_TRUE(threads_before);
  {
    const LoopbackHttpServer host = serving(model.bytes());
    start_model_download(events, dir.path(), model.entry(), false, DownloadEnvironment{.host_origin = host.url()});
    ASSERT_TRUE(eventually([&] { return !events->payloads(DOWNLOAD_DONE_EVENT).empty(); }));
  }  // the server's own threads end with it

  EXPECT_EQ(events->payloads(DOWNLOAD_DONE_EVENT),
            std::vector<std::string>{R"({"id":"test-model","ok":true,"error":null,"selectable":false})"});
  EXPECT_TRUE(gate.opened());  // opened before the end was reported
  EXPECT_TRUE(testing::threads_wind_down_to(*threads_before));
}

}  // namespace
}  // namespace sprelo
