#include "core/store/diagnostic_log.h"

#include <gtest/gtest.h>

#include <barrier>
#include <regex>
#include <thread>

#include "core/store/unix_time.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

std::string read_text(const std::filesystem::path& path) {
  const auto bytes = testing::read_file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(DiagnosticLog, LivesInTheLogsFolderWhichItCreates) {
  testing::TempDir dir;
  const DiagnosticLog log = log_file_path(dir.path() / "data");
  EXPECT_EQ(log.path, dir.path() / "data" / "logs" / "sprelo.log");
  EXPECT_EQ(old_log_path(log), dir.path() / "data" / "logs" / "sprelo.log.old");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data" / "logs"));
}

TEST(DiagnosticLog, LinesAreStampedWithUnixSecondsAndKeepTheMessageUnchanged) {
  EXPECT_EQ(format_log_line(1765000000, "engine: ready"), "[1765000000] engine: ready\n");
  EXPECT_EQ(format_log_line(0, "two\nlines"), "[0] two\nlines\n");
  using std::chrono::system_clock;
  EXPECT_EQ(unix_secs(system_clock::time_point(std::chrono::seconds(-5))), 0u);
  EXPECT_EQ(unix_secs(system_clock::time_point(std::chrono::milliseconds(1999))), 1u);

  testing::TempDir dir;
  const DiagnosticLog log = log_file_path(dir.path());
  append_log_line(log, "first");
  append_log_line(log, "zweite Zeile \xC3\xBC");
  EXPECT_TRUE(std::regex_match(read_text(log.path), std::regex("\\[\\d+\\] first\n\\[\\d+\\] zweite Zeile \xC3\xBC\n")))
      << read_text(log.path);
}

TEST(DiagnosticLog, MovesAFileOfMoreThanAMillionBytesAsideBeforeTheNextLine) {
  for (const std::uintmax_t size : {LOG_ROTATE_ABOVE_BYTES, LOG_ROTATE_ABOVE_BYTES + 1}) {
    testing::TempDir dir;
    const DiagnosticLog log = log_file_path(dir.path());
    testing::write_file_bytes(old_log_path(log), "an older predecessor");
    testing::write_file_bytes(log.path, std::string(size, 'x'));
    append_log_line(log, "next");
    const bool rotated = size > LOG_ROTATE_ABOVE_BYTES;
    if (rotated) {
      EXPECT_TRUE(std::regex_match(read_text(log.path), std::regex("\\[\\d+\\] next\n")));
      EXPECT_EQ(std::filesystem::file_size(old_log_path(log)), size);
    } else {
      EXPECT_GT(std::filesystem::file_size(log.path), size);
      EXPECT_EQ(read_text(old_log_path(log)), "an older predecessor");
    }
  }
}

TEST(DiagnosticLog, AppendingSwallowsEveryFailure) {
  testing::TempDir dir;
  // "logs" is a file, so neither the folder nor the log can be created.
  testing::write_file_bytes(dir.path() / "logs", "in the way");
  append_log_line(log_file_path(dir.path()), "lost");
  // The log itself is a folder.
  std::filesystem::create_directories(dir.path() / "other" / "logs" / "sprelo.log");
  append_log_line(log_file_path(dir.path() / "other"), "lost too");
  EXPECT_EQ(read_text(dir.path() / "logs"), "in the way");
}

TEST(DiagnosticLog, DeletesBothFilesAndReportsOnlyRealFailures) {
  testing::TempDir dir;
  const DiagnosticLog log = log_file_path(dir.path());
  EXPECT_TRUE(delete_log_files(log));

  testing::write_file_bytes(old_log_path(log), "old");
  EXPECT_TRUE(delete_log_files(log));
  EXPECT_FALSE(std::filesystem::exists(old_log_path(log)));

  append_log_line(log, "line");
  testing::write_file_bytes(old_log_path(log), "old");
  EXPECT_TRUE(delete_log_files(log));
  EXPECT_FALSE(std::filesystem::exists(log.path));
  EXPECT_FALSE(std::filesystem::exists(old_log_path(log)));

  // A non-empty folder in place of the log cannot be deleted; the older file is then left alone.
  std::filesystem::create_directories(log.path / "inside");
  testing::write_file_bytes(old_log_path(log), "old");
  EXPECT_EQ(delete_log_files(log).error(), testing::FOLDER_NOT_DELETABLE);
  EXPECT_TRUE(std::filesystem::exists(old_log_path(log)));
}

TEST(DiagnosticLog, StartupLineGivesTruncatedMillisecondsSinceProcessCreation) {
  EXPECT_EQ(startup_line("tray up", ProcessElapsed{2, 999'600'000}), "startup: tray up at 2999 ms (from process creation)");
  EXPECT_EQ(startup_line("hotkey live", ProcessElapsed{0, 999'999}), "startup: hotkey live at 0 ms (from process creation)");
  EXPECT_EQ(startup_line("tray up", std::nullopt), "startup: tray up, elapsed UNREADABLE (GetProcessTimes refused)");
}

TEST(DiagnosticLog, StartupLineGoesToTheLogOfTheDataDirectory) {
  testing::TempDir dir;
  {
    testing::EnvironmentValue local("LOCALAPPDATA", dir.path().string().c_str());
    log_startup_line("tray up");
  }
  EXPECT_TRUE(std::regex_match(read_text(dir.path() / "Sprelo" / "logs" / "sprelo.log"),
                               std::regex("\\[\\d+\\] startup: tray up at \\d+ ms \\(from process creation\\)\n")));
}

// Two threads that both find the log past its limit, round after round: it is
// moved aside once, so "sprelo.log.old" keeps the older lines and the live
// log both new ones.
TEST(DiagnosticLog, TwoThreadsPastTheLimitMoveTheLogAsideOnce) {
  testing::TempDir dir;
  const DiagnosticLog log = log_file_path(dir.path());
  const std::string older(LOG_ROTATE_ABOVE_BYTES + 1, 'x');
  const std::regex both_new_lines("(\\[\\d+\\] (first|second)\n){2}");
  constexpr int ROUNDS = 300;
  // Each round the two threads set off together, then this one looks at
  // what they left and puts the older lines back as the live log.
  std::barrier step(3);
  const auto append = [&](std::string_view message) {
    for (int round = 0; round < ROUNDS; ++round) {
      step.arrive_and_wait();
      append_log_line(log, message);
      step.arrive_and_wait();
    }
  };
  testing::write_file_bytes(log.path, older);
  std::thread first(append, "first");
  std::thread second(append, "second");
  int lost = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    step.arrive_and_wait();
    step.arrive_and_wait();
    const bool kept = std::filesystem::file_size(old_log_path(log)) == older.size() &&
                      std::regex_match(read_text(log.path), both_new_lines);
    if (kept) {
      EXPECT_TRUE(replace_file(old_log_path(log), log.path));
    } else {
      ++lost;
      testing::write_file_bytes(log.path, older);
    }
  }
  first.join();
  second.join();
  EXPECT_EQ(lost, 0) << "of " << ROUNDS << " rounds";
}

}  // namespace
}  // namespace sprelo
