/*
 * Keeps "rating.json", which holds success counts, distinct success days, whether the last
 * dictation failed, recent ask times and the versions already asked, and decides when to ask for a
 * rating. The note_ functions change a record in memory only, and should_ask_rating only reads
 * one. The file functions hold one process-wide mutex. The two record_ functions read, change and
 * write the file in one locked step, so an outcome and an ask written at once cannot drop each
 * other's change. A file that cannot be parsed is kept as its ".bad" copy and counts start from
 * the record's defaults.
 */
#include "core/store/rating.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <format>
#include <limits>
#include <mutex>
#include <system_error>

#include "core/store/file.h"
#include "core/text/strict_json.h"

namespace sprelo {
namespace {

constexpr std::string_view RECORD_TYPE = "struct RatingRecord";
// The order matters: it is the element order of the array form, and an index here selects the case
// in read_field, with index 4 falling to default.
constexpr std::string_view FIELDS[] = {"successes", "days", "last_failed", "asked_at", "asked_versions"};

using Fault = std::unexpected<std::string>;

Fault fault_at(const JsonValue& value, std::string_view message) {
  return std::unexpected(at_position(message, value.position()));
}

// Stops at the first failing element. The error carries that element's position, so read_field
// does not wrap list reads in positioned.
template <class T, class Read>
std::expected<std::vector<T>, std::string> read_list(const JsonValue& value, Read read) {
  if (value.kind() != JsonValue::Kind::Array) return fault_at(value, invalid_type(value, "a sequence"));
  std::vector<T> list;
  for (const JsonValue& element : value.elements()) {
    auto item = read(element);
    if (!item) return fault_at(element, item.error());
    list.push_back(std::move(*item));
  }
  return list;
}

// Adds the value's position to a scalar read's error text.
template <class T>
std::expected<T, std::string> positioned(const JsonValue& value, std::expected<T, std::string> read) {
  if (!read) return fault_at(value, read.error());
  return read;
}

template <class T>
std::expected<void, std::string> assign(T& member, std::expected<T, std::string> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  member = std::move(*read);
  return {};
}

// Reads the member at `field` of FIELDS; errors carry their position.
std::expected<void, std::string> read_field(RatingRecord& record, std::size_t field, const JsonValue& value) {
  switch (field) {
    case 0:
      return assign(record.successes, positioned(value, read_json_integer<std::uint32_t>(value)));
    case 1:
      return assign(record.days, read_list<std::uint64_t>(value, read_json_integer<std::uint64_t>));
    case 2:
      return assign(record.last_failed, positioned(value, read_json_bool(value)));
    case 3:
      return assign(record.asked_at, read_list<std::uint64_t>(value, read_json_integer<std::uint64_t>));
    default:
      return assign(record.asked_versions, read_list<std::string>(value, read_json_string));
  }
}

std::expected<RatingRecord, std::string> parse_rating(std::string_view bytes) {
  auto document = parse_json(bytes, DuplicateKeys::Refuse);
  if (!document) return std::unexpected(std::move(document.error()));
  RatingRecord record;
  if (document->kind() == JsonValue::Kind::Object) {
    // Unknown keys are skipped and absent keys keep the record's defaults. Duplicate keys are
    // already refused by parse_json.
    for (const JsonMember& member : document->members()) {
      const auto known = std::ranges::find(FIELDS, member.key);
      if (known == std::end(FIELDS)) continue;
      auto read = read_field(record, static_cast<std::size_t>(known - std::begin(FIELDS)), member.value);
      if (!read) return std::unexpected(std::move(read.error()));
    }
  } else if (document->kind() == JsonValue::Kind::Array) {
    const auto& elements = document->elements();
    // The array form may be shorter than FIELDS, leaving later fields at their defaults. Six or
    // more elements fail, for example "invalid length 6".
    if (elements.size() > std::size(FIELDS)) {
      return fault_at(*document, std::format("invalid length {}, expected fewer elements in array", elements.size()));
    }
    for (std::size_t field = 0; field < elements.size(); ++field) {
      auto read = read_field(record, field, elements[field]);
      if (!read) return std::unexpected(std::move(read.error()));
    }
  } else {
    return fault_at(*document, invalid_type(*document, RECORD_TYPE));
  }
  return record;
}

std::string encode_rating(const RatingRecord& record) {
  const nlohmann::ordered_json object = {
      {"successes", record.successes},   {"days", record.days},
      {"last_failed", record.last_failed}, {"asked_at", record.asked_at},
      {"asked_versions", record.asked_versions},
  };
  // error_handler_t::replace writes invalid UTF-8 in a version string as U+FFFD instead of
  // throwing.
  return object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// How long ago `then` was; a time after `now` (a clock set back) counts as 0.
std::uint64_t age_secs(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

// A time in the future has age 0, so it always counts as recent.
bool recent(std::uint64_t now, std::uint64_t then) { return age_secs(now, then) < RATING_ASK_WINDOW_SECS; }

// Held by every write of "rating.json" in this process, and by every read,
// which may keep its ".bad" copy: the runtime notes each dictation's outcome
// while the task pool notes an ask, and neither may fall between the
// other's read and write.
std::mutex& rating_file_lock() {
  static std::mutex lock;
  return lock;
}

StoreRead<RatingRecord> read_rating_locked(const std::filesystem::path& data_dir) {
  return read_store<RatingRecord>(data_dir / "rating.json", parse_rating);
}

std::expected<void, std::string> save_rating_locked(const std::filesystem::path& data_dir, const RatingRecord& record) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return std::unexpected(error.message());
  return write_store_file(data_dir / "rating.json", encode_rating(record));
}

// A missing or unreadable file starts over silently; only a damaged one warns.
std::optional<std::string> load_warning(const StoreRead<RatingRecord>& read) {
  // Missing or unreadable files give a default record with no warning.
  if (read.found != StoreRead<RatingRecord>::Found::Unparsable) return std::nullopt;
  return std::format("rating: unreadable, starting over ({})", read.error);
}

}  // namespace

void note_rating_success(RatingRecord& record, std::uint64_t now_secs) {
  // Saturates at the uint32 maximum instead of wrapping to 0.
  if (record.successes < std::numeric_limits<std::uint32_t>::max()) ++record.successes;
  record.last_failed = false;
  // Days stop being collected once the threshold is reached, so the list never grows past it. Two
  // successes on the same day add one entry.
  if (record.days.size() < RATING_DAY_THRESHOLD) {
    const std::uint64_t today = now_secs / SECONDS_PER_DAY;
    if (std::ranges::find(record.days, today) == record.days.end()) record.days.push_back(today);
  }
}

void note_rating_asked(RatingRecord& record, std::uint64_t now_secs, std::string_view version) {
  // Ask times outside the window are dropped before the new one is added, so the list holds only
  // recent asks. Each version is stored once.
  std::erase_if(record.asked_at, [&](std::uint64_t then) { return !recent(now_secs, then); });
  record.asked_at.push_back(now_secs);
  if (std::ranges::find(record.asked_versions, version) == record.asked_versions.end()) {
    record.asked_versions.emplace_back(version);
  }
}

bool should_ask_rating(const RatingRecord& record, std::string_view version, std::uint64_t now_secs) {
  // Asks only when there are enough successes and distinct days, the last outcome did not fail,
  // this version was never asked, and fewer than RATING_ASK_LIMIT asks fall inside the window.
  if (record.successes < RATING_SUCCESS_THRESHOLD) return false;
  if (record.days.size() < RATING_DAY_THRESHOLD) return false;
  if (record.last_failed) return false;
  if (std::ranges::find(record.asked_versions, version) != record.asked_versions.end()) return false;
  const auto recent_asks =
      std::ranges::count_if(record.asked_at, [&](std::uint64_t then) { return recent(now_secs, then); });
  return static_cast<std::size_t>(recent_asks) < RATING_ASK_LIMIT;
}

LoadedRating load_rating(const std::filesystem::path& data_dir) {
  const std::lock_guard lock(rating_file_lock());
  StoreRead<RatingRecord> read = read_rating_locked(data_dir);
  // read.value stays the default record unless the file parsed.
  return {std::move(read.value), load_warning(read)};
}

// Writes the whole record as given, without reading the file first.
std::expected<void, std::string> save_rating(const std::filesystem::path& data_dir, const RatingRecord& record) {
  const std::lock_guard lock(rating_file_lock());
  return save_rating_locked(data_dir, record);
}

namespace {

// The record is read right before it is written, under the file's lock, and
// a file that cannot be read, or has no ".bad" copy, is left as it is: it may
// hold months of counts.
template <class Update>
std::optional<std::string> update_rating_file(const std::filesystem::path& data_dir, Update update) {
  const std::lock_guard lock(rating_file_lock());
  StoreRead<RatingRecord> read = read_rating_locked(data_dir);
  // A held file is not written at all, so its counts survive. The caller gets the reason as a
  // warning.
  if (read.hold) return std::format("rating: could not save ({})", *read.hold);
  update(read.value);
  if (auto saved = save_rating_locked(data_dir, read.value); !saved) {
    return std::format("rating: could not save ({})", saved.error());
  }
  // After a successful save, an unparsable file's warning is still returned, so the caller learns
  // that counts started over.
  return load_warning(read);
}

}  // namespace

std::optional<std::string> record_rating_outcome_file(const std::filesystem::path& data_dir, bool succeeded,
                                                      std::uint64_t now_secs) {
  return update_rating_file(data_dir, [&](RatingRecord& record) {
    if (succeeded) {
      note_rating_success(record, now_secs);
    } else {
      // A failure changes only last_failed; the next success clears it.
      record.last_failed = true;
    }
  });
}

std::optional<std::string> record_rating_ask(const std::filesystem::path& data_dir, std::uint64_t now_secs,
                                             std::string_view version) {
  return update_rating_file(data_dir, [&](RatingRecord& record) { note_rating_asked(record, now_secs, version); });
}

}  // namespace sprelo
