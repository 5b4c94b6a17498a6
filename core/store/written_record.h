#pragma once
// The newest record a store file was written with in this process, kept so
// that a reader can take a change as it was saved rather than as a read of
// the file gives it back: a file that another program holds for a moment, or
// one damaged since, then cannot keep a saved change from it. The store's
// writes are counted, and a record is newer than another when it reflects
// more of them. The slot has no lock of its own: the store keeps it behind
// its writers' lock, handing a record over under that lock as it writes it
// and taking the count under it with each read, so that no write falls
// between a read and its count.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/base/outcomes.h"

namespace sprelo {

// How many writes of a store in this process a record reflects.
using WriteCount = std::uint64_t;

template <class Record>
struct CountedRecord {
  Record record;
  WriteCount writes = 0;

  bool operator==(const CountedRecord&) const = default;
};

template <class Record>
class WrittenRecordSlot {
 public:
  // Takes the record just written to the store's file under `data_dir`.
  void hand_over(const std::filesystem::path& data_dir, const Record& record) {
    ++writes_;
    data_dir_ = data_dir;
    record_ = record;
  }

  // The writes so far.
  WriteCount writes() const { return writes_; }

  // For a reader that holds the record of `seen` writes: the record written
  // to the file under `data_dir` since, as it was written, when the last
  // write went there. Otherwise, as for a reader with no record yet, what
  // `read_file` (a call giving std::expected<Record, EngineError>) gives,
  // counted with the writes so far.
  template <class ReadFile>
  std::expected<CountedRecord<Record>, EngineError> newest(const std::filesystem::path& data_dir,
                                                           std::optional<WriteCount> seen,
                                                           ReadFile read_file) const {
    if (seen && writes_ > *seen && data_dir_ == data_dir) return CountedRecord<Record>{record_, writes_};
    std::expected<Record, EngineError> read = read_file();
    if (!read) return std::unexpected(std::move(read.error()));
    return CountedRecord<Record>{std::move(*read), writes_};
  }

 private:
  WriteCount writes_ = 0;
  std::filesystem::path data_dir_;
  Record record_{};
};

}  // namespace sprelo
