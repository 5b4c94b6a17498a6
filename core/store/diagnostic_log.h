#pragma once
// The diagnostic log: "sprelo.log" in the folder "logs" of the data
// directory, one time-stamped line per event, moved aside to "sprelo.log.old"
// once it passes 1,000,000 bytes. Logging never disturbs the work that logs:
// every failure while appending is swallowed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/os/os.h"

namespace sprelo {

// The handle of the log: nothing but the path of "sprelo.log". It holds no
// open file, so copies are independent and any thread may append: appends,
// moves aside and deletions in this process take turns under one lock.
struct DiagnosticLog {
  std::filesystem::path path;
};

// A live file larger than this is moved aside before the next line.
inline constexpr std::uintmax_t LOG_ROTATE_ABOVE_BYTES = 1'000'000;

// The log of a data directory. Creates the folder "logs" (ignoring failure).
DiagnosticLog log_file_path(const std::filesystem::path& data_dir);

// The path of the rotated predecessor, "sprelo.log.old".
std::filesystem::path old_log_path(const DiagnosticLog& log);

// One line as written: "[{secs}] {message}\n", the message unchanged.
std::string format_log_line(std::uint64_t unix_secs, std::string_view message);

// Appends one line stamped with the current time, first moving a file of more
// than LOG_ROTATE_ABOVE_BYTES aside. Never fails.
void append_log_line(const DiagnosticLog& log, std::string_view message);

// Deletes "sprelo.log", then "sprelo.log.old". A missing file is no failure;
// the first other failure is given back as the system's error text and the
// older file is then left alone.
std::expected<void, std::string> delete_log_files(const DiagnosticLog& log);

// The start-up timing line: "startup: {moment} at {ms} ms (from process creation)",
// or "startup: {moment}, elapsed UNREADABLE (GetProcessTimes refused)" without an elapsed time.
std::string startup_line(std::string_view moment, const std::optional<ProcessElapsed>& elapsed);

// Appends the start-up timing line for `moment` ("tray up", "hotkey live")
// to the log of the data directory.
void log_startup_line(std::string_view moment);

}  // namespace sprelo
