#pragma once
// The few operating-system services the core needs: how long the process has
// run, its package identity, environment values, and the file operations the
// stores and the log are built on. One POSIX and one Win32 source implement
// this header; no system header or type shows through it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace sprelo {

// Wall-clock time elapsed since the process was created.
struct ProcessElapsed {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // below 1,000,000,000

  bool operator==(const ProcessElapsed&) const = default;
};

// The time elapsed since the current process was created, or none when the
// system refuses the process times or its clock reads earlier than the
// creation (or before 1970).
std::optional<ProcessElapsed> process_cpu_times();

// The package family name and the package full name of the running process,
// or none when it does not run as a packaged application (always none outside
// Windows). Ill-formed UTF-16 in a name becomes U+FFFD.
std::optional<std::string> current_package_family_name();
std::optional<std::string> current_package_full_name();

// The value of an environment variable as an operating-system string (not
// required to be valid Unicode), or none when it is unset.
std::optional<std::filesystem::path> environment_path(std::string_view name);

// The whole contents of a file. A missing file gives an error equal to
// std::errc::no_such_file_or_directory.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Creates a file that must not exist yet, writes all of `bytes` and flushes
// them to the storage device before closing it. On failure the file may be
// left behind, partly written.
std::expected<void, std::error_code> write_new_file_flushed(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` to `to` in one step, replacing a file already at `to`.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Appends `bytes` to a file, creating it when missing. The file is open only
// during the call; other processes may read, write and delete it meanwhile.
std::expected<void, std::error_code> append_to_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace sprelo
