/*
 * Checks decide_rating_prompt, open_rating_page and the two rating commands against a scripted
 * store and a temporary data directory. Each test saves or damages rating.json, scripts the
 * store's answer to the rating dialog or to opening a link, makes the call, then reads back the
 * record and the diagnostic log. The clock is fixed by now_secs returning NOW, so the ask times
 * written to the record can be compared exactly. The command test goes through invoke_handler, so
 * it also covers how results and errors reach the settings window as resolved or rejected calls.
 */
#include "app/rating/rating_prompt.h"

#include "app/rating/rating_commands.h"
#include "app/windows/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/store/diagnostic_log.h"
#include "core/store/rating.h"
#include "tests/support/files.h"
#include "tests/support/ipc_calls.h"
#include "tests/support/log_lines.h"
#include "winshell/standin/recording_web_shell.h"
#include "winshell/standin/scripted_store_rating.h"

namespace sprelo {
namespace {

// A fixed clock in seconds; every ask time in these tests is written as NOW or measured back from
// it.
constexpr std::uint64_t NOW = 1'800'000'000;
constexpr std::string_view VERSION = "1.4.2.0";
// The window that must own the dialog; the command test binds it to the shell's "main" window.
constexpr WindowHandle SETTINGS_WINDOW{0x1234};

// A record just past each threshold the cases probe: 30 successes against the refused 29, four
// days against the refused three, the last dictation not failed, and no earlier asks.
RatingRecord earned() {
  return {.successes = 30, .days = {1, 2, 3, 4}, .last_failed = false, .asked_at = {}, .asked_versions = {}};
}

TEST(DecideRatingPrompt, AsksOnlyAPackagedProgramThatProvedUsefulAndRecordsTheAskFirst) {
  // Copies earned() and changes one field, so each refusing case differs from an asking one in
  // that field alone.
  const auto with = [](auto change) {
    RatingRecord record = earned();
    change(record);
    return record;
  };
  // Three asks 100, 200 and 300 seconds before NOW; with these on record the prompt is refused.
  const std::vector<std::uint64_t> three_asks = {NOW - 100, NOW - 200, NOW - 300};
  const struct {
    std::string name;
    std::optional<std::string> version;
    RatingRecord record;
    // A number is the dialog's status and maps to the logged word: 0 Rated, 1 Cancelled, 2
    // NetworkError, and any other, such as 7, Error. An error string is logged inside "the Store
    // refused (...)".
    std::expected<std::uint32_t, std::string> store_answer;
    bool asked;
    std::vector<std::string> log;
  } cases[] = {
      {"not packaged", std::nullopt, earned(), 0u, false, {}},
      {"earned, rated", std::string(VERSION), earned(), 0u, true, {"rating: asked in 1.4.2.0, Rated"}},
      {"cancelled", std::string(VERSION), earned(), 1u, true, {"rating: asked in 1.4.2.0, Cancelled"}},
      {"network error", std::string(VERSION), earned(), 2u, true, {"rating: asked in 1.4.2.0, NetworkError"}},
      {"status 7", std::string(VERSION), earned(), 7u, true, {"rating: asked in 1.4.2.0, Error"}},
      {"the Store refuses",
       std::string(VERSION),
       earned(),
       std::unexpected(std::string("the Store could not be reached (Class not registered)")),
       true,
       {"rating: asked in 1.4.2.0, the Store refused (the Store could not be reached (Class not registered))"}},
      {"29 successes", std::string(VERSION), with([](RatingRecord& r) { r.successes = 29; }), 0u, false, {}},
      {"3 days", std::string(VERSION), with([](RatingRecord& r) { r.days = {1, 2, 3}; }), 0u, false, {}},
      {"last failed", std::string(VERSION), with([](RatingRecord& r) { r.last_failed = true; }), 0u, false, {}},
      {"version asked before", std::string(VERSION),
       with([](RatingRecord& r) { r.asked_versions = {std::string(VERSION)}; }), 0u, false, {}},
      {"3 asks this year", std::string(VERSION), with([&](RatingRecord& r) { r.asked_at = three_asks; }), 0u, false,
       {}},
  };
  // Each case gets its own directory and store, so records and dialog owners never carry over
  // between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    // The record must be on disk first, because decide_rating_prompt reads it from data_dir.
    ASSERT_TRUE(save_rating(dir.path(), c.record).has_value());
    ScriptedStoreRating store;
    store.answer_dialog(c.store_answer);
    const RatingPromptContext context{
        .data_dir = dir.path(), .package_version = c.version, .store = store, .now_secs = [] { return NOW; }};

    EXPECT_EQ(decide_rating_prompt(context, SETTINGS_WINDOW), c.asked);

    // Only cases that ask log a line; every refusal leaves the log empty.
    EXPECT_EQ(testing::logged_messages(log_file_path(dir.path())), c.log);
    const RatingRecord after = load_rating(dir.path()).record;
    // The ask is written even when the Store refuses, as that case shows: asked_at becomes just
    // NOW and asked_versions just the running version.
    if (c.asked) {
      EXPECT_EQ(store.dialog_owners(), std::vector<WindowHandle>{SETTINGS_WINDOW});
      EXPECT_EQ(after.asked_at, std::vector<std::uint64_t>{NOW});
      EXPECT_EQ(after.asked_versions, std::vector<std::string>{std::string(VERSION)});
    } else {
      // A refusal never opens the dialog and leaves the saved record exactly as it was saved.
      EXPECT_TRUE(store.dialog_owners().empty());
      EXPECT_EQ(after, c.record);
    }
  }
}

// With no package version the call returns false without touching data_dir: neither a rating
// record nor a log file appears.
TEST(DecideRatingPrompt, OutsideAPackageNothingIsReadOrWritten) {
  testing::TempDir dir;
  ScriptedStoreRating store;
  const RatingPromptContext context{
      .data_dir = dir.path(), .package_version = std::nullopt, .store = store, .now_secs = [] { return NOW; }};
  EXPECT_FALSE(decide_rating_prompt(context, NO_WINDOW));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DecideRatingPrompt, ADamagedRecordIsLoggedAndCountsAsEmpty) {
  testing::TempDir dir;
  // "7" is well-formed JSON but not a record, so loading it fails.
  testing::write_file_bytes(dir.path() / "rating.json", "7");
  ScriptedStoreRating store;
  const RatingPromptContext context{
      .data_dir = dir.path(), .package_version = std::string(VERSION), .store = store, .now_secs = [] { return NOW; }};
  // The damaged record counts as empty, and an empty record has not earned a prompt, so nothing is
  // asked; the single log line names the failure.
  EXPECT_FALSE(decide_rating_prompt(context, NO_WINDOW));
  const auto log = testing::logged_messages(log_file_path(dir.path()));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("rating: unreadable, starting over (")) << log[0];
}

TEST(OpenRatingPage, OpensTheListingsReviewLinkOrSaysWhyNot) {
  ScriptedStoreRating store;
  store.answer_open({});
  EXPECT_TRUE(open_rating_page(store, "9ABCDEFGHJKL").has_value());
  EXPECT_EQ(store.opened_links(), std::vector<std::string>{"ms-windows-store://review/?ProductId=9ABCDEFGHJKL"});

  store.answer_open(std::unexpected(std::string("The system cannot find the file specified.")));
  EXPECT_EQ(open_rating_page(store, "9ABCDEFGHJKL").error(),
            "could not open the Microsoft Store: The system cannot find the file specified.");
  // An empty product id is refused without trying to open anything, so the store has two links,
  // from the successful and the failed open, not three.
  EXPECT_EQ(open_rating_page(store, "").error(), "could not open the Microsoft Store: this build names no Store listing");
  EXPECT_EQ(store.opened_links().size(), 2u);
}

TEST(RatingCommands, AskOverTheCallingWindowAndOpenTheReviewPage) {
  testing::TempDir dir;
  ASSERT_TRUE(save_rating(dir.path(), earned()).has_value());
  ScriptedStoreRating store;
  store.answer_dialog(1u);
  RecordingWebShell shell;
  // The main window must exist with a native handle set, because maybe_ask_rating takes the
  // dialog's owner from it.
  ASSERT_TRUE(shell.build_window(main_window_spec()));
  ASSERT_TRUE(shell.set_native_window("main", SETTINGS_WINDOW));
  auto table = std::make_shared<CommandTable>();
  add_rating_commands(*table, shell,
                      {.data_dir = dir.path(),
                       .package_version = std::string(VERSION),
                       .store = store,
                       .now_secs = [] { return NOW; }},
                      "9ABCDEFGHJKL");
  TaskRuntime tasks;
  const IpcHandler handler = invoke_handler(table, tasks);

  // The first call asks and answers true, with the dialog owned by the native handle bound above.
  EXPECT_EQ(testing::call_command(handler, "maybe_ask_rating", "{}"), testing::resolved("true"));
  EXPECT_EQ(store.dialog_owners(), std::vector<WindowHandle>{SETTINGS_WINDOW});
  // The first ask recorded VERSION in asked_versions, so the same record now refuses.
  EXPECT_EQ(testing::call_command(handler, "maybe_ask_rating", "{}"), testing::resolved("false"))
      << "this version was asked";

  // No answer_open has been scripted yet, and the failed open reaches the page as a rejection
  // carrying this message.
  EXPECT_EQ(testing::call_command(handler, "open_rating_page", "{}"),
            testing::rejected("could not open the Microsoft Store: no shell can be started here"));
  store.answer_open({});
  // Once opening succeeds the command resolves with null, and the link carries the product id
  // given to add_rating_commands.
  EXPECT_EQ(testing::call_command(handler, "open_rating_page", "{}"), testing::resolved("null"));
  EXPECT_EQ(store.opened_links().back(), "ms-windows-store://review/?ProductId=9ABCDEFGHJKL");
}

}  // namespace
}  // namespace sprelo
