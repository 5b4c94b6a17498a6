#include "core/store/history.h"

#include <gtest/gtest.h>

#include <format>

#include "tests/support/files.h"
#include "tests/support/history_texts.h"
#include "tests/support/store_faults.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

std::string read_text(const std::filesystem::path& path) {
  const auto bytes = testing::read_file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

// Makes `folder` the process's working folder for the life of the guard, and
// the one before it again at the end.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(old_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path old_;
};

// A stored history of `count` entries stamped 1..count with texts "t1".."tN".
std::string stored_history(int count) {
  std::string json = "[";
  for (int i = 1; i <= count; ++i) json += std::format("{}{{\"at_unix_secs\": {}, \"text\": \"t{}\"}}", i > 1 ? "," : "", i, i);
  return json + "]";
}

TEST(History, RecordsAndReopensInTheStoredLayout) {
  testing::TempDir dir;
  HistoryStore store = open_history(dir.path() / "data", true);
  EXPECT_EQ(store.path, dir.path() / "data" / "history.json");
  EXPECT_TRUE(history_entries(store).empty());
  EXPECT_EQ(store.load_warning, std::nullopt);

  ASSERT_TRUE(record_history(store, " hello \"world\"\t", 1765000000));
  ASSERT_TRUE(record_history(store, " hello \"world\"\t", 1765000001));  // the same text twice is kept twice
  EXPECT_EQ(read_text(store.path),
            "[\n"
            "  {\n"
            "    \"at_unix_secs\": 1765000000,\n"
            "    \"text\": \" hello \\\"world\\\"\\t\"\n"
            "  },\n"
            "  {\n"
            "    \"at_unix_secs\": 1765000001,\n"
            "    \"text\": \" hello \\\"world\\\"\\t\"\n"
            "  }\n"
            "]");
  const HistoryStore reopened = open_history(dir.path() / "data", true);
  EXPECT_EQ(history_entries(reopened), store.entries);
  EXPECT_EQ(reopened.load_warning, std::nullopt);
}

TEST(History, KeepsTheNewestTwentyAcrossReopen) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "history.json", stored_history(25));
  HistoryStore store = open_history(dir.path(), true);
  ASSERT_EQ(history_entries(store).size(), HISTORY_LIMIT);
  EXPECT_EQ(history_entries(store).front(), (HistoryEntry{6, "t6"}));

  ASSERT_TRUE(record_history(store, "t26", 26));
  const HistoryStore reopened = open_history(dir.path(), true);
  ASSERT_EQ(history_entries(reopened).size(), HISTORY_LIMIT);
  EXPECT_EQ(history_entries(reopened).front(), (HistoryEntry{7, "t7"}));
  EXPECT_EQ(history_entries(reopened).back(), (HistoryEntry{26, "t26"}));
}

TEST(History, BlankTextsAndADisabledStoreWriteNothing) {
  testing::TempDir dir;
  HistoryStore store = open_history(dir.path(), true);
  for (const char* blank : {"", " ", " \t\n", "\xC2\xA0\xE3\x80\x80"}) {  // NBSP and the ideographic space
    ASSERT_TRUE(record_history(store, blank, 1));
  }
  EXPECT_FALSE(std::filesystem::exists(store.path));

  testing::write_file_bytes(dir.path() / "history.json", "not even json");
  HistoryStore disabled = open_history(dir.path(), false);
  EXPECT_TRUE(history_entries(disabled).empty());
  EXPECT_EQ(disabled.load_warning, std::nullopt);  // the file was not read
  ASSERT_TRUE(record_history(disabled, "words", 1));
  EXPECT_EQ(read_text(dir.path() / "history.json"), "not even json");
}

TEST(History, AnUnusableFileOpensEmptyWithAWarningAndIsKeptAsABadCopy) {
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"an object", "{\"at_unix_secs\": 1, \"text\": \"a\"}"},
      {"an element without text", "[{\"at_unix_secs\": 1, \"text\": \"a\"}, {\"at_unix_secs\": 2}]"},
      {"a negative time", "[{\"at_unix_secs\": -1, \"text\": \"a\"}]"},
      {"trailing garbage", "[] x"},
      {"a short element array", "[[1]]"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    testing::write_file_bytes(dir.path() / "history.json", c.file);
    const HistoryStore store = open_history(dir.path(), true);
    EXPECT_TRUE(history_entries(store).empty()) << c.what;
    ASSERT_TRUE(store.load_warning.has_value()) << c.what;
    EXPECT_TRUE(store.load_warning->starts_with("unreadable, starting empty (")) << *store.load_warning;
    EXPECT_EQ(read_text(dir.path() / "history.json.bad"), c.file) << c.what;
    EXPECT_EQ(read_text(dir.path() / "history.json"), c.file) << c.what;
  }
}

TEST(History, ReadsElementsWrittenAsPairsAndIgnoresOtherKeys) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "history.json",
                            "[[5, \"pair\"], {\"text\": \"obj\", \"extra\": [1], \"at_unix_secs\": 6}]");
  const HistoryStore store = open_history(dir.path(), true);
  EXPECT_EQ(store.load_warning, std::nullopt);
  EXPECT_EQ(history_entries(store), (std::deque<HistoryEntry>{{5, "pair"}, {6, "obj"}}));
}

TEST(History, AFileThatCannotBeReadOpensEmptyWithAWarning) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / "history.json");
  const HistoryStore store = open_history(dir.path(), true);
  EXPECT_TRUE(history_entries(store).empty());
  EXPECT_EQ(store.load_warning, "could not be read (" + testing::FOLDER_IN_PLACE_OF_FILE + ")");
}

TEST(History, AFileThatCouldNotBeReadIsReadAgainBeforeTheFirstSave) {
  testing::TempDir dir;
  const auto path = dir.path() / "history.json";
  const auto away = dir.path() / "away.json";
  testing::write_file_bytes(away, stored_history(20));
  std::filesystem::create_directory(path);  // a folder swapped in for the file

  HistoryStore store = open_history(dir.path(), true);
  EXPECT_EQ(store.load_warning, "could not be read (" + testing::FOLDER_IN_PLACE_OF_FILE + ")");
  EXPECT_EQ(record_history(store, "while away", 21), std::unexpected(EngineError::history("write: " + testing::FOLDER_IN_PLACE_OF_FILE)));

  std::filesystem::remove(path);
  std::filesystem::rename(away, path);
  ASSERT_TRUE(record_history(store, "back", 22));
  const HistoryStore reopened = open_history(dir.path(), true);
  ASSERT_EQ(history_entries(reopened).size(), HISTORY_LIMIT);
  EXPECT_EQ(history_entries(reopened).front(), (HistoryEntry{3, "t3"}));
  EXPECT_EQ(history_entries(reopened)[HISTORY_LIMIT - 3], (HistoryEntry{20, "t20"}));
  EXPECT_EQ(history_entries(reopened)[HISTORY_LIMIT - 2], (HistoryEntry{21, "while away"}));
  EXPECT_EQ(history_entries(reopened).back(), (HistoryEntry{22, "back"}));
}

TEST(History, AFileThatCannotBeTakenInIsLeftAsItIs) {
  for (const testing::StoreFault fault : testing::STORE_FAULTS) {
    testing::FaultyStoreFolder folder(fault, "history.json");
    if (folder.skip_reason()) GTEST_SKIP() << *folder.skip_reason();
    HistoryStore store = open_history(folder.folder(), true);
    EXPECT_EQ(record_history(store, "new", 1),
              std::unexpected(EngineError::history(std::format("write: {}", folder.error()))));
    EXPECT_TRUE(folder.left_as_it_was()) << folder.error();
  }
}

// The engine keeps its store open while the settings window deletes the
// file through a store of its own.
TEST(History, ADeletionThroughAnotherStoreIsNeverUndone) {
  testing::TempDir dir;
  HistoryStore engine = open_history(dir.path(), true);
  ASSERT_TRUE(record_history(engine, "first", 1));
  ASSERT_TRUE(record_history(engine, "second", 2));

  HistoryStore page = open_history(dir.path(), true);
  ASSERT_TRUE(clear_history(page));
  EXPECT_EQ(take_back_newest_history_entry(engine, "second"), false) << "already deleted";
  EXPECT_FALSE(std::filesystem::exists(engine.path)) << "nothing to take back writes nothing";
  ASSERT_TRUE(record_history(engine, "third", 3));
  EXPECT_EQ(history_entries(open_history(dir.path(), true)), (std::deque<HistoryEntry>{{3, "third"}}));
  EXPECT_EQ(history_entries(engine), (std::deque<HistoryEntry>{{3, "third"}}));
}

// A dictation whose save failed is owed to the next save, unless the history
// was deleted after it was recorded: then only what came after the deletion
// is kept. A reopening keeps what is owed.
TEST(History, AnUnsavedEntryIsOwedUntilADeletionThatCameAfterIt) {
  const struct {
    const char* what;
    bool deleted_through_another_store;
    bool reopened;
    std::deque<HistoryEntry> saved;
  } cases[] = {
      {"owed to the next save", false, false, {{1, "kept"}, {2, "unsaved"}, {3, "next"}}},
      {"owed across a reopening", false, true, {{1, "kept"}, {2, "unsaved"}, {3, "next"}}},
      {"deleted after it was recorded", true, false, {{3, "next"}}},
      {"deleted, then reopened", true, true, {{3, "next"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    HistoryStore store = open_history(dir.path(), true);
    ASSERT_TRUE(record_history(store, "kept", 1));
    std::filesystem::rename(store.path, dir.path() / "aside.json");
    std::filesystem::create_directory(store.path);  // saves fail while a folder is in the file's place
    ASSERT_FALSE(record_history(store, "unsaved", 2));
    std::filesystem::remove(store.path);
    std::filesystem::rename(dir.path() / "aside.json", store.path);

    if (c.deleted_through_another_store) {
      HistoryStore page = open_history(dir.path(), true);
      ASSERT_TRUE(clear_history(page));
    }
    if (c.reopened) {
      reopen_history(store, true);
      EXPECT_EQ(history_entries(store).size(), c.saved.size() - 1) << "the file's entries and what is owed";
    }
    ASSERT_TRUE(record_history(store, "next", 3));
    EXPECT_EQ(history_entries(open_history(dir.path(), true)), c.saved);
  }
}

// A data directory spelled relative to the working folder, as it is when
// LOCALAPPDATA is unset: a deletion made while the folder is missing is still
// the same file's once the folder is there again, and an entry owed from
// before it stays deleted.
TEST(History, ADeletionWhileTheFolderIsMissingReachesWhatWasOwedBeforeIt) {
  testing::TempDir dir;
  const WorkingFolder here(dir.path());
  const std::filesystem::path data = "Sprelo";
  std::filesystem::create_directories(data / "history.json");  // saves fail while a folder is in the file's place
  HistoryStore store = open_history(data, true);
  ASSERT_FALSE(record_history(store, "deleted", 1));

  std::filesystem::remove_all(data);
  HistoryStore page = open_history(data, true);
  ASSERT_TRUE(clear_history(page));

  std::filesystem::create_directory(data);  // as the next settings save makes it
  ASSERT_TRUE(record_history(store, "next", 2));
  EXPECT_EQ(history_entries(open_history(data, true)), (std::deque<HistoryEntry>{{2, "next"}}));
}

// A refused dictation is taken back wherever it is: in the file, or only in
// memory when its save failed.
TEST(History, TakingBackTheNewestEntry) {
  testing::TempDir dir;
  HistoryStore store = open_history(dir.path(), true);
  ASSERT_TRUE(record_history(store, "kept", 1));
  ASSERT_TRUE(record_history(store, "refused", 2));
  EXPECT_EQ(take_back_newest_history_entry(store, "kept"), false) << "not the newest";
  EXPECT_EQ(take_back_newest_history_entry(store, "refused"), true);
  EXPECT_EQ(history_entries(open_history(dir.path(), true)), (std::deque<HistoryEntry>{{1, "kept"}}));

  std::filesystem::remove(store.path);
  std::filesystem::create_directory(store.path);  // saves fail while a folder is in the file's place
  EXPECT_FALSE(record_history(store, "unsaved", 3));
  EXPECT_EQ(take_back_newest_history_entry(store, "unsaved"), true);
  std::filesystem::remove(store.path);
  ASSERT_TRUE(save_history(store));
  EXPECT_EQ(read_text(store.path), "[]") << "the taken-back entry is not owed to the file";
}

// A deletion or a take-back made while another program holds history.json
// fails, and is owed to the file: from then on no store shows or saves what
// it took, and once the file is free the next try finishes it. Whatever is
// done meanwhile, a deletion stays whole (History switched on again brings
// nothing back, a Delete all clears what was owed before it), and an entry
// the user did not refuse is never taken out, even one with the refused text.
TEST(History, AChangeThatCouldNotReachTheFileIsFinishedOnceItIsFree) {
  enum class Change : std::uint8_t { Deletion, TakeBack };
  enum class Meanwhile : std::uint8_t { Nothing, DictationWhileHeld, DeleteAllWhileHeld };
  const std::string busy(testing::HELD_FILE_ERROR);
  const struct {
    const char* what;
    Change change;
    Meanwhile meanwhile;
    std::deque<HistoryEntry> shown_while_held;  // what a store opened meanwhile shows
    std::vector<std::string> once_finished;     // the file's texts; none when it is gone
    std::vector<std::string> after_next;        // once the next dictation, "refused" again, is saved
  } cases[] = {
      {"a deletion", Change::Deletion, Meanwhile::Nothing, {}, {}, {"refused"}},
      {"a deletion, History switched on again and a dictation while the file is held", Change::Deletion,
       Meanwhile::DictationWhileHeld, {}, {}, {"later", "refused"}},
      {"a take-back", Change::TakeBack, Meanwhile::Nothing, {{1, "kept"}}, {"kept"}, {"kept", "refused"}},
      {"a take-back, a dictation while the file is held", Change::TakeBack, Meanwhile::DictationWhileHeld,
       {{1, "kept"}}, {"kept"}, {"kept", "later", "refused"}},
      {"a take-back, then Delete all while the file is held", Change::TakeBack, Meanwhile::DeleteAllWhileHeld, {},
       {}, {"refused"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    HistoryStore engine = open_history(dir.path(), true);
    ASSERT_TRUE(record_history(engine, "kept", 1));
    ASSERT_TRUE(record_history(engine, "refused", 2));
    const std::filesystem::path bad = dir.path() / "history.json.bad";
    testing::write_file_bytes(bad, "[older secrets");
    const std::string before = read_text(engine.path);

    testing::HeldFile held(engine.path);
    if (held.skip_reason()) GTEST_SKIP() << *held.skip_reason();
    HistoryStore page = open_history(dir.path(), true);
    if (c.change == Change::Deletion) {
      EXPECT_EQ(clear_history(page), std::unexpected(EngineError::history("wipe: " + busy)));
    } else {
      EXPECT_EQ(take_back_newest_history_entry(engine, "refused"),
                std::unexpected(EngineError::history("write: " + busy)));
    }
    if (c.meanwhile == Meanwhile::DictationWhileHeld) {
      EXPECT_FALSE(record_history(engine, "later", 3)) << "not saved while the file is held";
    }
    if (c.meanwhile == Meanwhile::DeleteAllWhileHeld) {
      EXPECT_EQ(clear_history(page), std::unexpected(EngineError::history("wipe: " + busy)));
    }
    EXPECT_EQ(history_entries(open_history(dir.path(), true)), c.shown_while_held);
    EXPECT_TRUE(history_changes_owed());
    EXPECT_TRUE(finish_owed_history_changes()) << "still held";
    EXPECT_EQ(read_text(engine.path), before);

    held.let_go();
    EXPECT_FALSE(finish_owed_history_changes());
    EXPECT_FALSE(history_changes_owed());
    EXPECT_EQ(testing::saved_history_texts(dir.path()), c.once_finished);
    const bool deleted = c.once_finished.empty();
    EXPECT_EQ(std::filesystem::exists(engine.path), !deleted);
    EXPECT_EQ(std::filesystem::exists(bad), !deleted) << "a deletion takes the \".bad\" copy too";

    ASSERT_TRUE(record_history(engine, "refused", 4));
    EXPECT_EQ(testing::saved_history_texts(dir.path()), c.after_next);
  }
}

TEST(History, SaveAndClearReportFailuresAsHistoryErrors) {
  testing::TempDir dir;
  HistoryStore store = open_history(dir.path() / "data", true);
  ASSERT_TRUE(save_history(store));
  EXPECT_EQ(read_text(store.path), "[]");

  testing::write_file_bytes(dir.path() / "file", "x");
  HistoryStore no_dir = open_history(dir.path() / "file" / "data", true);
  const auto failed = record_history(no_dir, "kept in memory", 1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), EngineError::Kind::History);
  EXPECT_TRUE(failed.error().text().starts_with("data dir: ")) << failed.error().text();
  EXPECT_EQ(history_entries(no_dir).size(), 1u);

  std::filesystem::remove(store.path);
  std::filesystem::create_directories(store.path / "inside");  // a folder in the file's place
  EXPECT_EQ(save_history(store).error(), EngineError::history("write: " + testing::FOLDER_IN_PLACE_OF_FILE));
  EXPECT_EQ(clear_history(store).error(), EngineError::history("wipe: " + testing::FOLDER_NOT_DELETABLE));
}

TEST(History, ClearingEmptiesTheStoreAndDeletesTheFileAndItsBadCopy) {
  testing::TempDir dir;
  HistoryStore store = open_history(dir.path(), true);
  EXPECT_TRUE(clear_history(store));  // nothing to delete yet
  ASSERT_TRUE(record_history(store, "secret", 1));
  testing::write_file_bytes(dir.path() / "history.json.bad", "[older secrets");
  ASSERT_TRUE(clear_history(store));
  EXPECT_TRUE(history_entries(store).empty());
  EXPECT_TRUE(store.enabled);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "history.json"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "history.json.bad"));
}

}  // namespace
}  // namespace sprelo
