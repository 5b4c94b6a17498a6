#pragma once
// The evidence behind the rating prompt, kept in "rating.json" in the data
// directory: how many dictations succeeded and on which days, whether the
// latest failed, and when and for which versions the user was already asked.
// The rules here update that record and decide whether to ask; nothing here
// stops the caller, every problem becomes a text for the diagnostic log.
// Every reading and writing of the file in this process holds one lock, so
// that no update falls between another's read and write.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sprelo {

struct RatingRecord {
  std::uint32_t successes = 0;           // stays at its maximum once reached
  std::vector<std::uint64_t> days;       // day numbers with a success, each once, first seen first, at most 4
  bool last_failed = false;              // the latest reported dictation failed
  std::vector<std::uint64_t> asked_at;   // Unix seconds of each ask
  std::vector<std::string> asked_versions;  // versions asked for, each once

  bool operator==(const RatingRecord&) const = default;
};

inline constexpr std::uint32_t RATING_SUCCESS_THRESHOLD = 30;
inline constexpr std::size_t RATING_DAY_THRESHOLD = 4;
inline constexpr std::uint64_t SECONDS_PER_DAY = 86'400;
inline constexpr std::uint64_t RATING_ASK_WINDOW_SECS = 31'536'000;  // 365 days
inline constexpr std::size_t RATING_ASK_LIMIT = 3;

// A loaded record and, when the file was damaged, the warning to log.
struct LoadedRating {
  RatingRecord record;
  std::optional<std::string> warning;
};

// Reads "rating.json". A missing or unreadable file gives the empty record
// silently; a damaged one gives the empty record, keeps a ".bad" copy and
// warns "rating: unreadable, starting over ({})".
LoadedRating load_rating(const std::filesystem::path& data_dir);

// Writes "rating.json" (creating the data directory); gives the system's error text on failure.
std::expected<void, std::string> save_rating(const std::filesystem::path& data_dir, const RatingRecord& record);

// A successful dictation at `now_secs`: counts it, clears last_failed and
// records today's day number while fewer than 4 are known.
void note_rating_success(RatingRecord& record, std::uint64_t now_secs);

// One ask at `now_secs` for `version`: prunes asks a year old or older, then
// records this one and the version.
void note_rating_asked(RatingRecord& record, std::uint64_t now_secs, std::string_view version);

// True when the question may be asked now for `version`.
bool should_ask_rating(const RatingRecord& record, std::string_view version, std::uint64_t now_secs);

// Loads, notes the outcome of one dictation and saves. Gives a text for the
// diagnostic log ("rating: could not save ({})" or the load warning) or none.
// A file that cannot be read, or is damaged and cannot be kept as its ".bad"
// copy, is left as it is: "rating: could not save ({})" with that error.
std::optional<std::string> record_rating_outcome_file(const std::filesystem::path& data_dir, bool succeeded,
                                                      std::uint64_t now_secs);

// Loads, records one ask and saves; gives a text for the diagnostic log or
// none, and leaves a file it cannot take in as the update above does.
std::optional<std::string> record_rating_ask(const std::filesystem::path& data_dir, std::uint64_t now_secs,
                                             std::string_view version);

}  // namespace sprelo
