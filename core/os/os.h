#pragma once
// The few operating-system services the core needs: how long the process has
// run, its package identity, environment values, the machine's memory,
// processors and executable, whether a path names a local file, the file operations the stores, the log and the
// model checks are built on, child processes and a free loopback port. One
// POSIX and one Win32 source implement this header; no system header or type
// shows through it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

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

// The physical memory installed in the machine, in KB, or none when the
// system cannot tell.
std::optional<std::uint64_t> installed_memory_kb();

// The number of logical processors this process may run on (its affinity),
// or none when it cannot be read.
std::optional<std::uint32_t> available_logical_processors();

// Whether the processor runs AVX2 instructions (and the system saves their
// registers). Asks the processor on every call.
bool processor_has_avx2();

// The path of the running executable, or none when it cannot be read.
std::optional<std::filesystem::path> executable_path();

// Whether `path` names a file on this computer by its full path. On Windows
// that is a drive letter and a separator ("C:\..."); a share
// ("\\server\share"), a device or extended-length path ("\\.\", "\\?\"),
// a URL, or a path without a drive is not. Elsewhere it is a path from "/".
bool is_local_absolute_path(const std::filesystem::path& path);

// The whole contents of a file. A missing file gives an error equal to
// std::errc::no_such_file_or_directory.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Reads a file from start to end, handing `consume` one piece at a time, each
// at most `chunk_bytes` long (at least 1). Stops at the first read error.
std::expected<void, std::error_code> read_file_in_chunks(const std::filesystem::path& path, std::size_t chunk_bytes,
                                                         const std::function<void(std::span<const char>)>& consume);

// Creates a file that must not exist yet, writes all of `bytes` and flushes
// them to the storage device before closing it. On failure the file may be
// left behind, partly written.
std::expected<void, std::error_code> write_new_file_flushed(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` to `to` in one step, replacing a file already at `to`.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// A file open for writing, closed when the writer is destroyed. Used for
// files that grow over many writes, such as a download's staging file.
class FileWriter {
 public:
  // Creates the file, or empties it when it exists.
  static std::expected<FileWriter, std::error_code> create_or_truncate(const std::filesystem::path& path);
  // Opens a file that exists for writing at its end.
  static std::expected<FileWriter, std::error_code> open_at_end(const std::filesystem::path& path);

  // Moving hands the open file over; each system's source closes it.
  FileWriter(FileWriter&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  FileWriter& operator=(FileWriter&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
  }
  ~FileWriter() { close(); }

  // Writes all of `bytes` after what was written before.
  std::expected<void, std::error_code> write(std::string_view bytes);
  // Flushes everything written to the storage device.
  std::expected<void, std::error_code> flush_to_device();

 private:
  explicit FileWriter(std::intptr_t handle) : handle_(handle) {}
  void close();

  std::intptr_t handle_;  // the system's descriptor or handle; -1 once closed
};

// A file open for reading, closed when the reader is destroyed. Used where
// only part of a file is wanted, so that a huge file costs no more than the
// bytes actually read.
class FileReader {
 public:
  static std::expected<FileReader, std::error_code> open(const std::filesystem::path& path);

  // Moving hands the open file over; each system's source closes it.
  FileReader(FileReader&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  FileReader& operator=(FileReader&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
  }
  ~FileReader() { close(); }

  // The file's size in bytes now.
  std::expected<std::uint64_t, std::error_code> size() const;
  // Reads bytes from `offset` on into `buffer` and gives how many it read:
  // the whole buffer, fewer only where the file ends.
  std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<char> buffer) const;

 private:
  explicit FileReader(std::intptr_t handle) : handle_(handle) {}
  void close();

  std::intptr_t handle_;  // the system's descriptor or handle; -1 once closed
};

// Appends `bytes` to a file, creating it when missing. The file is open only
// during the call; other processes may read, write and delete it meanwhile.
std::expected<void, std::error_code> append_to_file(const std::filesystem::path& path, std::string_view bytes);

// Why a child process could not be started.
struct SpawnFailure {
  // The system's own not-found kind: the program, a folder of its path, its
  // drive or its network location does not exist.
  bool not_found = false;
  std::string text;  // the system's error text
};

// A child process started by spawn_hidden_process. Destroying the handle
// neither stops nor waits for the process: the owner kills and waits first.
class ChildProcess {
 public:
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The system's process id.
  std::uint64_t id() const { return id_; }

  // Ends the process at once, without letting it clean up. The system's error
  // text when that fails (also once the process has been waited for).
  std::expected<void, std::string> kill();

  // Blocks until the process has ended and releases what the system kept of
  // it; the process id is free for reuse afterwards.
  std::expected<void, std::string> wait();

  // The process's exit code once it has ended, none while it still runs; a
  // POSIX process ended by signal N gives 128 + N. Never blocks, and leaves
  // the ended process to wait(), so its id cannot pass to another process
  // meanwhile. The system's error text when it cannot tell (also once the
  // process has been waited for).
  std::expected<std::optional<std::uint32_t>, std::string> exit_code() const;

 private:
  ChildProcess(std::intptr_t handle, std::uint64_t id) : handle_(handle), id_(id) {}
  friend std::expected<ChildProcess, SpawnFailure> spawn_hidden_process(const std::filesystem::path&,
                                                                        std::span<const std::string>);

  std::intptr_t handle_;  // a process handle where the system has one; -1 once released
  std::uint64_t id_;
  bool waited_ = false;
};

// Starts `program` (a path, not looked up in the search path) with `arguments`
// as its argument list, each passed as one argument without any shell; its
// standard input, output and error go nowhere and it gets no console window.
// It runs in the program's working directory with the program's environment.
// On POSIX the child does not outlive its owner: the system kills it when the
// thread that started it ends, by the end of the whole process included. The
// system ties this to the starting thread, not to the process, so start the
// child on the thread that owns it for its whole life.
std::expected<ChildProcess, SpawnFailure> spawn_hidden_process(const std::filesystem::path& program,
                                                               std::span<const std::string> arguments);

// Why no free loopback port was found: binding a listener failed, or asking
// the bound listener for its port did.
struct PortFailure {
  enum class Step : std::uint8_t { Bind, Lookup };
  Step step;
  std::string text;  // the system's error text
};

// A TCP port of 127.0.0.1 that was free a moment ago: a listener is bound to
// port 0, asked for the port the system chose and closed again.
std::expected<std::uint16_t, PortFailure> free_loopback_tcp_port();

}  // namespace sprelo
