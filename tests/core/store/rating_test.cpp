#include "core/store/rating.h"

#include <gtest/gtest.h>

#include <format>
#include <functional>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/store_faults.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

constexpr std::uint64_t DAY = SECONDS_PER_DAY;
constexpr std::uint64_t NOW = 20'000 * DAY;

std::string read_text(const std::filesystem::path& path) {
  const auto bytes = testing::read_file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

// A record that passes every test but the one a case changes.
RatingRecord ready_record() {
  RatingRecord record;
  record.successes = RATING_SUCCESS_THRESHOLD;
  record.days = {1, 2, 3, 4};
  return record;
}

TEST(Rating, DecidesAtEachThreshold) {
  const struct {
    const char* what;
    void (*change)(RatingRecord&);
    bool ask;
  } cases[] = {
      {"everything met", [](RatingRecord&) {}, true},
      {"29 successes", [](RatingRecord& r) { r.successes = 29; }, false},
      {"3 days", [](RatingRecord& r) { r.days.pop_back(); }, false},
      {"last failed", [](RatingRecord& r) { r.last_failed = true; }, false},
      {"asked for this version", [](RatingRecord& r) { r.asked_versions = {"1.0"}; }, false},
      {"asked for another version", [](RatingRecord& r) { r.asked_versions = {"0.9"}; }, true},
      {"two recent asks", [](RatingRecord& r) { r.asked_at = {NOW - 10 * DAY, NOW - 100 * DAY}; }, true},
      {"three recent asks", [](RatingRecord& r) { r.asked_at = {NOW - 10 * DAY, NOW - 100 * DAY, NOW - 300 * DAY}; },
       false},
      {"oldest ask just inside the year",
       [](RatingRecord& r) { r.asked_at = {NOW - RATING_ASK_WINDOW_SECS + 1, NOW - 100 * DAY, NOW - DAY}; }, false},
      {"oldest ask a year old",
       [](RatingRecord& r) { r.asked_at = {NOW - RATING_ASK_WINDOW_SECS, NOW - 100 * DAY, NOW - DAY}; }, true},
      {"an ask in the future counts as recent",
       [](RatingRecord& r) { r.asked_at = {NOW + DAY, NOW - 100 * DAY, NOW - DAY}; }, false},
  };
  for (const auto& c : cases) {
    RatingRecord record = ready_record();
    c.change(record);
    EXPECT_EQ(should_ask_rating(record, "1.0", NOW), c.ask) << c.what;
  }
}

TEST(Rating, SuccessesCountDaysAndClearAFailure) {
  RatingRecord record;
  record.last_failed = true;
  for (std::uint64_t day = 0; day < 6; ++day) note_rating_success(record, NOW + day * DAY);
  note_rating_success(record, NOW + 1);  // the same first day again
  EXPECT_EQ(record.successes, 7u);
  EXPECT_FALSE(record.last_failed);
  EXPECT_EQ(record.days, (std::vector<std::uint64_t>{20'000, 20'001, 20'002, 20'003}));

  record.successes = 4'294'967'295u;
  note_rating_success(record, NOW);
  EXPECT_EQ(record.successes, 4'294'967'295u);
}

TEST(Rating, TheThirtiethSuccessOnTheFourthDayMakesItAsk) {
  RatingRecord record;
  for (int i = 0; i < 29; ++i) note_rating_success(record, NOW + static_cast<std::uint64_t>(i % 4) * DAY);
  EXPECT_FALSE(should_ask_rating(record, "1.0", NOW + 4 * DAY));
  note_rating_success(record, NOW + 4 * DAY);
  EXPECT_TRUE(should_ask_rating(record, "1.0", NOW + 4 * DAY));
}

TEST(Rating, AnAskPrunesYearOldAsksAndRecordsTheVersionOnce) {
  RatingRecord record = ready_record();
  record.asked_at = {NOW - RATING_ASK_WINDOW_SECS, NOW - 10 * DAY, NOW + DAY};
  record.asked_versions = {"1.0"};
  note_rating_asked(record, NOW, "1.0");
  note_rating_asked(record, NOW, "2.0");
  EXPECT_EQ(record.asked_at, (std::vector<std::uint64_t>{NOW - 10 * DAY, NOW + DAY, NOW, NOW}));
  EXPECT_EQ(record.asked_versions, (std::vector<std::string>{"1.0", "2.0"}));
  EXPECT_FALSE(should_ask_rating(record, "2.0", NOW));
}

TEST(Rating, FileRoundTripsInItsLayoutAndAcceptsPartialForms) {
  testing::TempDir dir;
  EXPECT_EQ(load_rating(dir.path()).record, RatingRecord{});  // missing: empty, no warning
  EXPECT_EQ(load_rating(dir.path()).warning, std::nullopt);

  RatingRecord record;
  record.successes = 31;
  record.days = {20'000, 20'001};
  record.asked_versions = {"1.0.0.0"};
  ASSERT_TRUE(save_rating(dir.path() / "data", record));
  EXPECT_EQ(read_text(dir.path() / "data" / "rating.json"),
            "{\n"
            "  \"successes\": 31,\n"
            "  \"days\": [\n"
            "    20000,\n"
            "    20001\n"
            "  ],\n"
            "  \"last_failed\": false,\n"
            "  \"asked_at\": [],\n"
            "  \"asked_versions\": [\n"
            "    \"1.0.0.0\"\n"
            "  ]\n"
            "}");
  EXPECT_EQ(load_rating(dir.path() / "data").record, record);

  const struct {
    const char* file;
    RatingRecord expected;
  } partial[] = {
      {"{\"successes\": 5, \"other\": null}", {5, {}, false, {}, {}}},
      {"[7, [1], true]", {7, {1}, true, {}, {}}},
      {"[]", {}},
  };
  for (const auto& c : partial) {
    testing::write_file_bytes(dir.path() / "rating.json", c.file);
    const LoadedRating loaded = load_rating(dir.path());
    EXPECT_EQ(loaded.record, c.expected) << c.file;
    EXPECT_EQ(loaded.warning, std::nullopt) << c.file;
  }
}

TEST(Rating, ADamagedFileStartsOverWithAWarningAndABadCopy) {
  for (const char* file : {"{\"days\": [1], \"days\": [2]}", "{\"successes\": -1}", "[1, 2, 3, 4, 5, 6]", "7",
                           "{\"asked_versions\": [1]}", "{} trailing"}) {
    testing::TempDir dir;
    testing::write_file_bytes(dir.path() / "rating.json", file);
    const LoadedRating loaded = load_rating(dir.path());
    EXPECT_EQ(loaded.record, RatingRecord{}) << file;
    ASSERT_TRUE(loaded.warning.has_value()) << file;
    EXPECT_TRUE(loaded.warning->starts_with("rating: unreadable, starting over (")) << *loaded.warning;
    EXPECT_EQ(read_text(dir.path() / "rating.json.bad"), file);
  }
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "rating.json", "{\"days\": [1], \"days\": [2]}");
  EXPECT_EQ(load_rating(dir.path()).warning, "rating: unreadable, starting over (duplicate field `days` at line 1 column 15)");
}

TEST(Rating, FileUpdatesReportTheLoadWarningOrASaveFailure) {
  testing::TempDir dir;
  EXPECT_EQ(record_rating_outcome_file(dir.path(), true, NOW), std::nullopt);
  EXPECT_EQ(record_rating_outcome_file(dir.path(), false, NOW), std::nullopt);
  RatingRecord expected;
  expected.successes = 1;
  expected.days = {20'000};
  expected.last_failed = true;
  EXPECT_EQ(load_rating(dir.path()).record, expected);

  EXPECT_EQ(record_rating_ask(dir.path(), NOW, "1.0"), std::nullopt);
  EXPECT_EQ(load_rating(dir.path()).record.asked_versions, std::vector<std::string>{"1.0"});

  testing::write_file_bytes(dir.path() / "rating.json", "garbage");
  const auto warning = record_rating_outcome_file(dir.path(), true, NOW);
  ASSERT_TRUE(warning.has_value());
  EXPECT_TRUE(warning->starts_with("rating: unreadable, starting over ("));
  EXPECT_EQ(load_rating(dir.path()).record.successes, 1u);  // started over, then saved

  std::filesystem::remove(dir.path() / "rating.json");
  std::filesystem::create_directories(dir.path() / "rating.json" / "inside");
  EXPECT_EQ(record_rating_ask(dir.path(), NOW, "1.0"), "rating: could not save (" + testing::FOLDER_IN_PLACE_OF_FILE + ")");
}

TEST(Rating, AFileThatCannotBeTakenInIsLeftAsItIs) {
  for (const testing::StoreFault fault : testing::STORE_FAULTS) {
    testing::FaultyStoreFolder folder(fault, "rating.json");
    if (folder.skip_reason()) GTEST_SKIP() << *folder.skip_reason();
    const std::string expected = std::format("rating: could not save ({})", folder.error());
    EXPECT_EQ(record_rating_outcome_file(folder.folder(), true, NOW), expected);
    EXPECT_EQ(record_rating_ask(folder.folder(), NOW, "1.0"), expected);
    EXPECT_TRUE(folder.left_as_it_was()) << folder.error();
  }
}

// The runtime notes each dictation's outcome while the task pool notes an
// ask, many times over: no update is lost under the other's write.
TEST(Rating, UpdatesFromTwoThreadsKeepEveryChange) {
  testing::TempDir dir;
  constexpr std::uint32_t ROUNDS = 100;
  const auto repeat = [](const std::function<std::optional<std::string>(std::uint32_t round)>& update) {
    for (std::uint32_t round = 0; round < ROUNDS; ++round) ASSERT_EQ(update(round), std::nullopt);
  };
  std::thread dictating(repeat, [&](std::uint32_t) { return record_rating_outcome_file(dir.path(), true, NOW); });
  std::thread asking(repeat, [&](std::uint32_t round) { return record_rating_ask(dir.path(), NOW + round, "1.0"); });
  dictating.join();
  asking.join();

  const RatingRecord record = load_rating(dir.path()).record;
  EXPECT_EQ(record.successes, ROUNDS);
  EXPECT_EQ(record.asked_at.size(), ROUNDS);
}

}  // namespace
}  // namespace sprelo
