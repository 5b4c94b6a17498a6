#include "core/store/diagnostic_log.h"

#include <format>
#include <mutex>
#include <system_error>

#include "core/store/data_dir.h"
#include "core/store/unix_time.h"

namespace sprelo {
namespace {

// Held by every append, moving aside and deletion of the log files in this
// process: of two threads that both find the log past its limit, the second
// then finds the first's fresh log and appends to it, rather than moving it
// over the older lines.
std::mutex& log_files_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

DiagnosticLog log_file_path(const std::filesystem::path& data_dir) {
  const std::filesystem::path folder = data_dir / "logs";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return {folder / "sprelo.log"};
}

std::filesystem::path old_log_path(const DiagnosticLog& log) {
  std::filesystem::path old = log.path;
  old.replace_extension("log.old");
  return old;
}

std::string format_log_line(std::uint64_t unix_secs, std::string_view message) {
  return std::format("[{}] {}\n", unix_secs, message);
}

void append_log_line(const DiagnosticLog& log, std::string_view message) {
  const std::lock_guard lock(log_files_lock());
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(log.path, error);
  if (!error && size > LOG_ROTATE_ABOVE_BYTES) {
    (void)replace_file(log.path, old_log_path(log));
  }
  (void)append_to_file(log.path, format_log_line(unix_now_secs(), message));
}

std::expected<void, std::string> delete_log_files(const DiagnosticLog& log) {
  const std::lock_guard lock(log_files_lock());
  for (const std::filesystem::path& path : {log.path, old_log_path(log)}) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(error.message());
  }
  return {};
}

std::string startup_line(std::string_view moment, const std::optional<ProcessElapsed>& elapsed) {
  if (!elapsed) return std::format("startup: {}, elapsed UNREADABLE (GetProcessTimes refused)", moment);
  const std::uint64_t ms = elapsed->seconds * 1000 + elapsed->nanoseconds / 1'000'000;
  return std::format("startup: {} at {} ms (from process creation)", moment, ms);
}

void log_startup_line(std::string_view moment) {
  append_log_line(log_file_path(data_dir()), startup_line(moment, process_cpu_times()));
}

}  // namespace sprelo
