#include "core/store/written_record.h"

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sprelo {
namespace {

using Counted = std::expected<CountedRecord<std::string>, EngineError>;

// What a reader takes from a slot that holds "saved" (one write to "data")
// and, told to, a later write elsewhere; its read of the file gives "on disk",
// or fails.
TEST(WrittenRecordSlot, AReaderTakesTheRecordWrittenSinceElseTheFile) {
  const std::filesystem::path data_dir = "data";
  const EngineError unreadable = EngineError::settings("read data: held");
  const struct {
    const char* what;
    std::optional<WriteCount> seen;
    bool written_elsewhere;  // a second write went to another folder
    bool read_fails;
    Counted taken;
    bool file_read;
  } cases[] = {
      {"a reader with no record yet reads the file", std::nullopt, false, false, CountedRecord<std::string>{"on disk", 1},
       true},
      {"a record written since is taken as it was written, the file unread", 0, false, true,
       CountedRecord<std::string>{"saved", 1}, false},
      {"nothing written since: the file is read", 1, false, false, CountedRecord<std::string>{"on disk", 1}, true},
      {"nothing written since, and the file cannot be read: its error", 1, false, true, std::unexpected(unreadable),
       true},
      {"the last write went to another folder: the file is read", 0, true, false,
       CountedRecord<std::string>{"on disk", 2}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WrittenRecordSlot<std::string> slot;
    slot.hand_over(data_dir, "saved");
    if (c.written_elsewhere) slot.hand_over("elsewhere", "another");
    bool file_read = false;
    const auto read_file = [&]() -> std::expected<std::string, EngineError> {
      file_read = true;
      if (c.read_fails) return std::unexpected(unreadable);
      return "on disk";
    };
    EXPECT_EQ(slot.newest(data_dir, c.seen, read_file), c.taken);
    EXPECT_EQ(file_read, c.file_read);
  }
}

}  // namespace
}  // namespace sprelo
