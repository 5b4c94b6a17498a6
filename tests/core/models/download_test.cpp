#include "core/models/download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <deque>
#include <format>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/models/sha256.h"
#include "tests/support/files.h"
#include "tests/support/http_server.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/system_texts.h"
#include "tests/support/test_model.h"

namespace sprelo {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::RawConnection;
using testing::RawHttpServer;
using testing::TestModel;
using testing::read_file_bytes;
using testing::write_file_bytes;

constexpr std::string_view MODEL_PATH = "/tester/models/resolve/main/test-model.bin";
constexpr std::size_t ONE_MIB = 1'048'576;

// Time that moves only when read or slept, and the pauses asked for.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  std::chrono::milliseconds step_per_reading{0};
  std::vector<std::chrono::milliseconds> pauses;

  DownloadEnvironment environment(std::string origin) {
    return {.host_origin = std::move(origin),
            .clock =
                [this] {
                  const auto reading = now;
                  now += step_per_reading;
                  return reading;
                },
            .sleep =
                [this](std::chrono::milliseconds pause) {
                  pauses.push_back(pause);
                  now += pause;
                }};
  }
};

// Every progress report, in order.
struct ProgressLog {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  DownloadProgressFn fn() {
    return [this](std::uint64_t downloaded, std::uint64_t total) { reports.emplace_back(downloaded, total); };
  }
};

// The model host: serves the model's file (with ranges, unless told to
// ignore them) after answering the scripted statuses, and notes the Range
// header of every request.
class ModelHost {
 public:
  explicit ModelHost(std::string body, std::deque<int> statuses = {}, bool ignore_range = false)
      : body_(std::move(body)), statuses_(std::move(statuses)), ignore_range_(ignore_range) {}

  std::string origin() const { return server_.url(); }
  std::string address() const { return server_.url(MODEL_PATH); }
  std::vector<std::optional<std::string>> ranges() const {
    std::lock_guard lock(mutex_);
    return ranges_;
  }

 private:
  void serve(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    ranges_.push_back(testing::header_value(request.headers, "Range"));
    if (!statuses_.empty()) {
      response.status = statuses_.front();
      statuses_.pop_front();
      return;
    }
    if (ignore_range_) response.status = 200;
    response.set_content(body_, "application/octet-stream");
  }

  std::string body_;
  mutable std::mutex mutex_;
  std::deque<int> statuses_;
  bool ignore_range_;
  std::vector<std::optional<std::string>> ranges_;
  // Like the real host, the model's address redirects to a file store.
  LoopbackHttpServer server_{[this](httplib::Server& server) {
    server.Get(std::string(MODEL_PATH),
               [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/store/blob"); });
    server.Get("/store/blob",
               [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); });
  }};
};

// The offset of a "Range: bytes={offset}-" header in a raw request, or 0.
std::size_t range_offset(std::string_view request) {
  const std::size_t at = request.find("Range: bytes=");
  if (at == request.npos) return 0;
  std::size_t offset = 0;
  const char* digits = request.data() + at + 13;
  std::from_chars(digits, request.data() + request.size(), offset);
  return offset;
}

// The head of an answer carrying `content_length` bytes; a 206 says they
// start at `offset` of a file of `file_size` bytes.
std::string answer_head(int status, std::size_t content_length, std::size_t offset = 0, std::size_t file_size = 0) {
  const std::string range =
      status == 206 ? std::format("Content-Range: bytes {}-{}/{}\r\n", offset, offset + content_length - 1, file_size)
                    : "";
  return std::format("HTTP/1.1 {} X\r\nContent-Length: {}\r\n{}Connection: close\r\n\r\n", status, content_length,
                     range);
}

TEST(DownloadModelFile, DownloadsThroughTheHostsRedirectAndMovesTheVerifiedFileInPlace) {
  testing::TempDir dir;
  const TestModel model(ONE_MIB + 4321);
  ModelHost host(model.bytes());
  FakeTime time;
  ProgressLog progress;

  const DownloadOutcome outcome =
      download_model_file(dir.path() / "models", model.entry(), progress.fn(), time.environment(host.origin()));

  EXPECT_EQ(outcome, DownloadOutcome(Downloaded{dir.path() / "models" / "test-model.bin"}));
  EXPECT_EQ(read_file_bytes(dir.path() / "models" / "test-model.bin").size(), model.bytes().size());
  EXPECT_EQ(sha256_file(dir.path() / "models" / "test-model.bin"), model.entry().sha256);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "models" / "test-model.bin.part"));
  EXPECT_EQ(host.ranges(), (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_TRUE(time.pauses.empty());
  ASSERT_FALSE(progress.reports.empty());
  EXPECT_EQ(progress.reports.back(), std::pair(model.entry().bytes, model.entry().bytes));
}

TEST(DownloadModelFile, ResumesAStagingFileWithARangeAndRestartsWhenTheServerIgnoresIt) {
  const TestModel model(ONE_MIB + 50'000);
  for (const bool ignore_range : {false, true}) {
    SCOPED_TRACE(ignore_range ? "the server answers 200" : "the server answers 206");
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "models");
    write_file_bytes(dir.path() / "models" / "test-model.bin.part", model.prefix(ONE_MIB));
    ModelHost host(model.bytes(), {}, ignore_range);
    FakeTime time;
    ProgressLog progress;

    const DownloadOutcome outcome =
        download_model_file(dir.path() / "models", model.entry(), progress.fn(), time.environment(host.origin()));

    ASSERT_TRUE(std::holds_alternative<Downloaded>(outcome));
    EXPECT_EQ(sha256_file(dir.path() / "models" / "test-model.bin"), model.entry().sha256);
    EXPECT_EQ(host.ranges(), (std::vector<std::optional<std::string>>{"bytes=1048576-"}));
    ASSERT_FALSE(progress.reports.empty());
    if (ignore_range) {
      EXPECT_LT(progress.reports.front().first, ONE_MIB);  // counted from 0 again
    } else {
      for (const auto& [downloaded, total] : progress.reports) {
        EXPECT_GT(downloaded, ONE_MIB);
        EXPECT_EQ(total, model.entry().bytes);  // the remainder's length plus the staging size
      }
    }
  }
}

TEST(DownloadModelFile, AConnectionDroppedMidwayIsResumedAfterAOneSecondPause) {
  testing::TempDir dir;
  const TestModel model(300'000);
  int connection = 0;
  RawHttpServer server([&](RawConnection& raw) {
    const std::string request = raw.read_request();
    if (connection++ == 0) {
      raw.send(answer_head(200, model.bytes().size()) + model.prefix(120'000));
      return;  // closes the connection with the body cut short
    }
    const std::size_t offset = range_offset(request);
    raw.send(answer_head(206, model.bytes().size() - offset, offset, model.bytes().size()) +
             model.bytes().substr(offset));
  });
  FakeTime time;
  ProgressLog progress;

  const DownloadOutcome outcome =
      download_model_file(dir.path(), model.entry(), progress.fn(), time.environment(server.url()));

  ASSERT_TRUE(std::holds_alternative<Downloaded>(outcome));
  EXPECT_EQ(sha256_file(dir.path() / "test-model.bin"), model.entry().sha256);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].find("Range:"), std::string::npos);
  EXPECT_NE(requests[1].find("Range: bytes=120000-"), std::string::npos);
  EXPECT_EQ(time.pauses, (std::vector<std::chrono::milliseconds>{1s}));
}

TEST(DownloadModelFile, GivesUpAnAddressAfterFourAttemptsThatAddNothing) {
  testing::TempDir dir;
  const TestModel model(1000);
  RawHttpServer server([](RawConnection& raw) { (void)raw.read_request(); });
  FakeTime time;
  ProgressLog progress;
  const std::string address = server.url(MODEL_PATH);

  const DownloadOutcome outcome =
      download_model_file(dir.path(), model.entry(), progress.fn(), time.environment(server.url()));

  ASSERT_TRUE(std::holds_alternative<DownloadServerFailure>(outcome));
  const auto& texts = std::get<DownloadServerFailure>(outcome).texts;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].starts_with(address + ": ")) << texts[0];
  EXPECT_GT(texts[0].size(), address.size() + 2);  // the client's own text follows
  EXPECT_EQ(server.requests().size(), 4u);
  EXPECT_EQ(time.pauses, (std::vector<std::chrono::milliseconds>{2s, 4s, 8s}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "test-model.bin"));
}

TEST(DownloadModelFile, AttemptsThatEachAddBytesGoOnForSixtyAttempts) {
  testing::TempDir dir;
  const TestModel model(1000);
  // Every answer is whole by its own length but carries one byte only.
  RawHttpServer server([&](RawConnection& raw) {
    const std::size_t offset = range_offset(raw.read_request());
    raw.send(answer_head(offset == 0 ? 200 : 206, 1, offset, model.bytes().size()) + model.bytes().substr(offset, 1));
  });
  FakeTime time;
  ProgressLog progress;

  const DownloadOutcome outcome =
      download_model_file(dir.path(), model.entry(), progress.fn(), time.environment(server.url()));

  EXPECT_EQ(outcome, DownloadOutcome(DownloadServerFailure{
                         {server.url(MODEL_PATH) + ": incomplete: 60 of 1000 bytes (resumable)"}}));
  EXPECT_EQ(server.requests().size(), 60u);
  EXPECT_EQ(time.pauses, std::vector<std::chrono::milliseconds>(59, 1s));
  EXPECT_EQ(read_file_bytes(dir.path() / "test-model.bin.part").size(), 60u);  // kept for the next download
  EXPECT_EQ(progress.reports.back(), (std::pair<std::uint64_t, std::uint64_t>(60, 60)));
}

TEST(DownloadModelFile, JudgesErrorStatusesAndOtherAnswers) {
  const TestModel model(20'000);
  const struct {
    const char* name;
    std::deque<int> statuses;
    std::optional<std::string> failure;  // none: the file arrives
    std::size_t requests;
    std::vector<std::chrono::milliseconds> pauses;
  } cases[] = {
      {"not found", {404}, "http status: 404", 1, {}},
      {"forbidden", {403}, "http status: 403", 1, {}},
      {"no content", {204}, "unexpected status 204", 1, {}},
      {"transient statuses", {503, 429, 408}, std::nullopt, 4, {2s, 4s, 8s}},
      {"server errors only", {500, 502, 599, 500}, "http status: 500", 4, {2s, 4s, 8s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    ModelHost host(model.bytes(), c.statuses);
    FakeTime time;
    ProgressLog progress;

    const DownloadOutcome outcome =
        download_model_file(dir.path(), model.entry(), progress.fn(), time.environment(host.origin()));

    if (c.failure) {
      EXPECT_EQ(outcome, DownloadOutcome(DownloadServerFailure{{host.address() + ": " + *c.failure}}));
    } else {
      EXPECT_EQ(outcome, DownloadOutcome(Downloaded{dir.path() / "test-model.bin"}));
    }
    EXPECT_EQ(host.ranges().size(), c.requests);
    EXPECT_EQ(time.pauses, c.pauses);
  }
}

TEST(DownloadModelFile, AFileWhoseDigestDiffersIsNeverKept) {
  testing::TempDir dir;
  const TestModel model(70'000);
  std::string damaged = model.bytes();
  damaged[500] ^= 1;
  ModelHost host(damaged);
  FakeTime time;
  ProgressLog progress;

  const DownloadOutcome outcome =
      download_model_file(dir.path(), model.entry(), progress.fn(), time.environment(host.origin()));

  EXPECT_EQ(outcome, DownloadOutcome(DownloadServerFailure{{host.address() + ": checksum mismatch"}}));
  EXPECT_EQ(host.ranges().size(), 1u);  // not tried again
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "test-model.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "test-model.bin.part"));
}

TEST(DownloadModelFile, FilesLeftOnDiskAreVerifiedAndOnlyAFreshDownloadIsAMismatch) {
  const TestModel model(ONE_MIB + 30'000);
  std::string damaged = model.bytes();
  damaged[0] ^= 1;
  const std::string zeros(ONE_MIB, '\0');
  using Ranges = std::vector<std::optional<std::string>>;
  const struct {
    const char* name;
    std::string final_file;  // empty: none
    std::string staging_file;
    std::string served;
    bool downloaded;  // false: checksum mismatch
    Ranges ranges;
  } cases[] = {
      {"a valid final file", model.bytes(), "", model.bytes(), true, {}},
      {"a damaged final file", damaged, "", model.bytes(), true, {std::nullopt}},
      {"a complete staging file", "", model.bytes(), model.bytes(), true, {}},
      // A staging file from before this download proves nothing against the
      // server: it is fetched once more from its first byte.
      {"a damaged staging file of full size", "", damaged, model.bytes(), true, {std::nullopt}},
      {"an overlong staging file", "", model.bytes() + "x", model.bytes(), true, {std::nullopt}},
      {"a staging file of zeros", "", zeros, model.bytes(), true, {"bytes=1048576-", std::nullopt}},
      {"a staging file of zeros and a server whose file differs", "", zeros, damaged, false,
       {"bytes=1048576-", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    if (!c.final_file.empty()) write_file_bytes(dir.path() / "test-model.bin", c.final_file);
    if (!c.staging_file.empty()) write_file_bytes(dir.path() / "test-model.bin.part", c.staging_file);
    ModelHost host(c.served);
    FakeTime time;
    ProgressLog progress;

    const DownloadOutcome outcome =
        download_model_file(dir.path(), model.entry(), progress.fn(), time.environment(host.origin()));

    if (c.downloaded) {
      EXPECT_EQ(outcome, DownloadOutcome(Downloaded{dir.path() / "test-model.bin"}));
      EXPECT_EQ(sha256_file(dir.path() / "test-model.bin"), model.entry().sha256);
    } else {
      EXPECT_EQ(outcome, DownloadOutcome(DownloadServerFailure{{host.address() + ": checksum mismatch"}}));
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "test-model.bin"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "test-model.bin.part"));
    EXPECT_EQ(host.ranges(), c.ranges);
  }
}

TEST(DownloadModelFile, AModelFileThatCannotBeReadIsLeftAlone) {
  testing::TempDir dir;
  const TestModel model(30'000);
  std::filesystem::create_directories(dir.path() / "test-model.bin");  // there, but not readable as a file
  ModelHost host(model.bytes());
  FakeTime time;
  ProgressLog progress;

  const DownloadOutcome outcome =
      download_model_file(dir.path(), model.entry(), progress.fn(), time.environment(host.origin()));

  EXPECT_EQ(outcome, DownloadOutcome(DownloadIoFailure{testing::FOLDER_IN_PLACE_OF_FILE}));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "test-model.bin"));
  EXPECT_TRUE(host.ranges().empty());
}

TEST(DownloadModelFile, ARangeTheServerCannotSatisfyVerifiesTheStagingFileAsItIs) {
  testing::TempDir dir;
  const TestModel model(30'000);
  write_file_bytes(dir.path() / "test-model.bin.part", model.prefix(1000));
  ModelHost host(model.bytes(), {416});
  FakeTime time;
  ProgressLog progress;

  const DownloadOutcome outcome =
      download_model_file(dir.path(), model.entry(), progress.fn(), time.environment(host.origin()));

  // Too short to pass; being older than this download, it is fetched afresh.
  EXPECT_EQ(outcome, DownloadOutcome(Downloaded{dir.path() / "test-model.bin"}));
  EXPECT_EQ(host.ranges(), (std::vector<std::optional<std::string>>{"bytes=1000-", std::nullopt}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "test-model.bin.part"));
}

TEST(DownloadModelFile, WritesOnlyTheCatalogSizeAndAppendsOnlyAtTheOffsetAsked) {
  const TestModel model(200'000);
  const std::size_t size = model.bytes().size();
  constexpr std::size_t STAGED = 50'000;
  const struct {
    const char* name;
    std::size_t staged;      // bytes of the model already in the staging file
    std::string head;        // the answer's head
    std::size_t body_from;   // the model's bytes from here on follow the head
    bool endless;            // and then bytes that never end
  } cases[] = {
      {"an endless 200 body", 0, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 0, true},
      {"an endless 206 body at the offset asked", STAGED,
       std::format("HTTP/1.1 206 X\r\nContent-Range: bytes {}-{}/{}\r\nConnection: close\r\n\r\n", STAGED, size - 1,
                   size),
       STAGED, true},
      {"a 206 that starts over at byte 0", STAGED, answer_head(206, size, 0, size), 0, false},
      {"a 206 without its range", STAGED,
       std::format("HTTP/1.1 206 X\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", size), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    if (c.staged > 0) write_file_bytes(dir.path() / "test-model.bin.part", model.prefix(c.staged));
    RawHttpServer server([&](RawConnection& raw) {
      (void)raw.read_request();
      if (!raw.send(c.head + model.bytes().substr(c.body_from)) || !c.endless) return;
      // Bounded only so that a client that never stops cannot hold the test for ever.
      const std::string more(65'536, 'x');
      for (std::size_t sent = 0; sent < 64 * ONE_MIB && raw.send(more); sent += more.size()) {
      }
    });
    FakeTime time;
    ProgressLog progress;

    const DownloadOutcome outcome =
        download_model_file(dir.path(), model.entry(), progress.fn(), time.environment(server.url()));

    EXPECT_EQ(outcome, DownloadOutcome(Downloaded{dir.path() / "test-model.bin"}));
    EXPECT_EQ(sha256_file(dir.path() / "test-model.bin"), model.entry().sha256);
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back().first, size);
  }
}

TEST(DownloadModelFile, AnAnswerThatStallsIsRetriedFromWhereTheStagingFileEnds) {
  testing::TempDir dir;
  const TestModel model(300'000);
  constexpr std::size_t STAGED = 120'000;
  write_file_bytes(dir.path() / "test-model.bin.part", model.prefix(STAGED));
  const std::size_t size = model.bytes().size();
  std::atomic<bool> client_hung_up = false;
  int connection = 0;
  RawHttpServer server([&](RawConnection& raw) {
    (void)raw.read_request();
    if (connection++ == 0) {
      raw.send(answer_head(206, size - STAGED, STAGED, size));
      client_hung_up = raw.stall(std::chrono::seconds(30));
      return;
    }
    raw.send(answer_head(206, size - STAGED, STAGED, size) + model.bytes().substr(STAGED));
  });
  FakeTime time;
  ProgressLog progress;
  DownloadEnvironment environment = time.environment(server.url());
  environment.stall_limit = 1s;

  const DownloadOutcome outcome = download_model_file(dir.path(), model.entry(), progress.fn(), environment);

  EXPECT_EQ(outcome, DownloadOutcome(Downloaded{dir.path() / "test-model.bin"}));
  EXPECT_TRUE(client_hung_up);  // the download gave up on the silent answer, not the server
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) EXPECT_NE(request.find("Range: bytes=120000-"), std::string::npos);
  EXPECT_EQ(time.pauses, (std::vector<std::chrono::milliseconds>{2s}));  // an attempt that added nothing
}

TEST(DownloadModelFile, AModelsFolderThatCannotBeCreatedIsALocalFailure) {
  testing::TempDir dir;
  const TestModel model(10);
  write_file_bytes(dir.path() / "blocker", "a file where the folder should be");
  FakeTime time;
  ProgressLog progress;

  const DownloadOutcome outcome =
      download_model_file(dir.path() / "blocker" / "models", model.entry(), progress.fn(),
                          time.environment("http://127.0.0.1:1"));

  ASSERT_TRUE(std::holds_alternative<DownloadIoFailure>(outcome));
  EXPECT_FALSE(std::get<DownloadIoFailure>(outcome).text.empty());
  EXPECT_EQ(download_error_message(outcome), "io: " + std::get<DownloadIoFailure>(outcome).text);
}

TEST(DownloadAddress, TheRepositoryAndFileOnTheModelHost) {
  EXPECT_EQ(download_address(MODEL_HOST_ORIGIN, *catalog_entry("whisper-small")),
            "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small.bin");
  EXPECT_EQ(download_address(MODEL_HOST_ORIGIN, *catalog_entry("qwen3-4b-q4")),
            "https://huggingface.co/ggml-org/Qwen3-4B-GGUF/resolve/main/Qwen3-4B-Q4_K_M.gguf");
  EXPECT_EQ(staging_path("/data/models/ggml-small.bin"), std::filesystem::path("/data/models/ggml-small.bin.part"));
}

TEST(ParseContentLength, OnlyPlainDecimalNumbers) {
  const struct {
    std::string_view value;
    std::optional<std::uint64_t> length;
  } cases[] = {
      {"123", 123},
      {"+123", 123},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {" 12", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_content_length(c.value), c.length) << c.value;
}

TEST(UrlForLog, KeepsTheHostAndTheReason) {
  const struct {
    std::string_view text;
    std::string_view logged;
  } cases[] = {
      {"https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin: unexpected status 204",
       "huggingface.co: unexpected status 204"},
      {"http://127.0.0.1:8080/a/b: http status: 404", "127.0.0.1:8080: http status: 404"},
      {"https://huggingface.co/a/b", "huggingface.co"},
      {"https://huggingface.co: refused", "https://huggingface.co: refused"},
      {"ftp://host/a: no", "ftp://host/a: no"},
      {"checksum mismatch", "checksum mismatch"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_for_log(c.text), c.logged) << c.text;
}

TEST(DownloadErrorMessage, NamesTheHostsAndReasons) {
  EXPECT_EQ(download_error_message(Downloaded{"/m/ggml-tiny.bin"}), std::nullopt);
  EXPECT_EQ(download_error_message(DownloadIoFailure{"No space left on device"}), "io: No space left on device");
  EXPECT_EQ(download_error_message(DownloadServerFailure{
                {"https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin: http status: 404",
                 "https://mirror.example/x/y: checksum mismatch"}}),
            "the download servers did not finish sending it after several tries (huggingface.co: http status: 404; "
            "mirror.example: checksum mismatch)");
}

}  // namespace
}  // namespace sprelo
