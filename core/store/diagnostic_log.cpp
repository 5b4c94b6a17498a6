#include "core/store/diagnostic_log.h"

#include <format>
#include <system_error>

#include "core/store/data_dir.h"
#include "core/store/unix_time.h"

namespace sprelo {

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
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(log.path, error);
  if (!error && size > LOG_ROTATE_ABOVE_BYTES) {
    (void)replace_file(log.path, old_log_path(log));
  }
  (void)append_to_file(log.path, format_log_line(unix_now_secs(), message));
}

std::expected<void, std::string> delete_log_files(const DiagnosticLog& log) {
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
