#include "core/os/os.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ranges>
#include <utility>
#include <vector>

extern char** environ;

namespace sprelo {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

std::string error_text(int code) { return std::error_code(code, std::system_category()).message(); }

// Closes the descriptor on every way out of a scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over; it is no longer closed here.
  int release() { return std::exchange(fd_, -1); }
  // Closes now, so that an error of the close itself can be reported.
  std::expected<void, std::error_code> close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return std::unexpected(last_error());
    return {};
  }

 private:
  int fd_;
};

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The start time of this process in clock ticks since boot: field 22 of
// /proc/self/stat. The fields are counted after the command name, which is
// wrapped in parentheses and may itself hold blanks and parentheses.
std::optional<std::uint64_t> start_ticks_since_boot() {
  auto stat = read_file("/proc/self/stat");
  if (!stat) return std::nullopt;
  const std::size_t name_end = stat->rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  constexpr std::size_t START_TIME_FIELD_AFTER_NAME = 20;  // field 22; the state is field 3
  std::size_t field = 0;
  for (auto word : std::string_view(*stat).substr(name_end + 1) | std::views::split(' ')) {
    if (std::ranges::empty(word)) continue;
    if (++field == START_TIME_FIELD_AFTER_NAME) {
      std::uint64_t ticks = 0;
      const std::string_view text(word.begin(), word.end());
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ticks);
      if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return ticks;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcessElapsed> process_cpu_times() {
  const auto start_ticks = start_ticks_since_boot();
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  timespec now{};
  if (!start_ticks || ticks_per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0 || now.tv_sec < 0) {
    return std::nullopt;
  }
  constexpr std::uint64_t NANOS_PER_SECOND = 1'000'000'000;
  const auto ticks = static_cast<std::uint64_t>(ticks_per_second);
  const std::uint64_t start_ns =
      *start_ticks / ticks * NANOS_PER_SECOND + *start_ticks % ticks * NANOS_PER_SECOND / ticks;
  const std::uint64_t now_ns = static_cast<std::uint64_t>(now.tv_sec) * NANOS_PER_SECOND +
                               static_cast<std::uint64_t>(now.tv_nsec);
  if (now_ns < start_ns) return std::nullopt;
  const std::uint64_t elapsed_ns = now_ns - start_ns;
  return ProcessElapsed{elapsed_ns / NANOS_PER_SECOND, static_cast<std::uint32_t>(elapsed_ns % NANOS_PER_SECOND)};
}

std::optional<std::string> current_package_family_name() { return std::nullopt; }

std::optional<std::string> current_package_full_name() { return std::nullopt; }

std::optional<std::filesystem::path> environment_path(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::uint64_t> installed_memory_kb() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_bytes = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_bytes <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_bytes) / 1024;
}

std::optional<std::uint32_t> available_logical_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
  const int count = CPU_COUNT(&set);
  if (count <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(count);
}

bool processor_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

bool is_local_absolute_path(const std::filesystem::path& path) { return path.native().starts_with('/'); }

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::unexpected(last_error());
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<void, std::error_code> read_file_in_chunks(const std::filesystem::path& path, std::size_t chunk_bytes,
                                                         const std::function<void(std::span<const char>)>& consume) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::unexpected(last_error());
  std::vector<char> buffer(std::max<std::size_t>(chunk_bytes, 1));
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) return {};
    consume(std::span<const char>(buffer.data(), static_cast<std::size_t>(got)));
  }
}

std::expected<void, std::error_code> write_new_file_flushed(const std::filesystem::path& path,
                                                            std::string_view bytes) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.valid()) return std::unexpected(last_error());
  if (auto written = write_all(file.get(), bytes); !written) return written;
  if (::fsync(file.get()) != 0) return std::unexpected(last_error());
  return file.close();
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!file.valid()) return std::unexpected(last_error());
  if (auto written = write_all(file.get(), bytes); !written) return written;
  return file.close();
}

std::expected<FileWriter, std::error_code> FileWriter::create_or_truncate(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  return FileWriter(fd);
}

std::expected<FileWriter, std::error_code> FileWriter::open_at_end(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!file.valid()) return std::unexpected(last_error());
  if (::lseek(file.get(), 0, SEEK_END) < 0) return std::unexpected(last_error());
  FileWriter writer(file.get());
  (void)file.release();
  return writer;
}

void FileWriter::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::expected<void, std::error_code> FileWriter::write(std::string_view bytes) {
  return write_all(static_cast<int>(handle_), bytes);
}

std::expected<void, std::error_code> FileWriter::flush_to_device() {
  if (::fsync(static_cast<int>(handle_)) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<FileReader, std::error_code> FileReader::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  return FileReader(fd);
}

void FileReader::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::expected<std::uint64_t, std::error_code> FileReader::size() const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::size_t, std::error_code> FileReader::read_at(std::uint64_t offset, std::span<char> buffer) const {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::pread(static_cast<int>(handle_), buffer.data() + filled, buffer.size() - filled,
                                static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

// On POSIX the handle is the process id itself.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), id_(other.id_), waited_(other.waited_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  handle_ = std::exchange(other.handle_, -1);
  id_ = other.id_;
  waited_ = other.waited_;
  return *this;
}

// Nothing to close: the process id is released by wait().
ChildProcess::~ChildProcess() = default;

std::expected<void, std::string> ChildProcess::kill() {
  // Once waited for, the id may belong to another process: never signal it.
  if (handle_ < 0 || waited_) return std::unexpected(error_text(ESRCH));
  if (::kill(static_cast<pid_t>(handle_), SIGKILL) != 0) return std::unexpected(error_text(errno));
  return {};
}

std::expected<void, std::string> ChildProcess::wait() {
  if (handle_ < 0 || waited_) return std::unexpected(error_text(ECHILD));
  int status = 0;
  while (::waitpid(static_cast<pid_t>(handle_), &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(error_text(errno));
  }
  waited_ = true;
  return {};
}

std::expected<std::optional<std::uint32_t>, std::string> ChildProcess::exit_code() const {
  if (handle_ < 0 || waited_) return std::unexpected(error_text(ECHILD));
  siginfo_t info{};
  // WNOWAIT: the ended process stays ours until wait(), so its id is never reused under us.
  while (::waitid(P_PID, static_cast<id_t>(handle_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return std::unexpected(error_text(errno));
  }
  if (info.si_pid == 0) return std::optional<std::uint32_t>();
  constexpr std::uint32_t SIGNAL_EXIT_BASE = 128;  // the shells' convention for a process ended by a signal
  const auto status = static_cast<std::uint32_t>(info.si_status);
  return info.si_code == CLD_EXITED ? status : SIGNAL_EXIT_BASE + status;
}

std::expected<ChildProcess, SpawnFailure> spawn_hidden_process(const std::filesystem::path& program,
                                                               std::span<const std::string> arguments) {
  // Everything the child needs is made here: between fork and exec it may only
  // make system calls, since another thread may hold a lock it would need.
  std::vector<std::string> owned;
  owned.reserve(arguments.size() + 1);
  owned.push_back(program.string());
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const FileDescriptor null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const FileDescriptor null_output(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!null_input.valid() || !null_output.valid()) return std::unexpected(SpawnFailure{false, error_text(errno)});
  // The child reports a failed start through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(SpawnFailure{false, error_text(errno)});
  FileDescriptor report_read(report[0]);
  FileDescriptor report_write(report[1]);
  const pid_t owner = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(SpawnFailure{false, error_text(errno)});
  if (pid == 0) {
    // Killed when the starting thread ends. Had the owner ended already, no signal
    // would ever come: the child ends itself instead.
    int error = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
    if (error == 0 && ::getppid() != owner) ::_exit(127);
    if (error == 0 && (::dup2(null_input.get(), STDIN_FILENO) < 0 || ::dup2(null_output.get(), STDOUT_FILENO) < 0 ||
                       ::dup2(null_output.get(), STDERR_FILENO) < 0)) {
      error = errno;
    }
    if (error == 0) {
      ::execve(program.c_str(), argv.data(), environ);
      error = errno;
    }
    (void)!::write(report_write.get(), &error, sizeof error);
    ::_exit(127);
  }

  (void)report_write.close();
  int error = 0;
  ssize_t got;
  while ((got = ::read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return ChildProcess(pid, static_cast<std::uint64_t>(pid));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(SpawnFailure{error == ENOENT || error == ENOTDIR, error_text(error)});
}

std::expected<std::uint16_t, PortFailure> free_loopback_tcp_port() {
  FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return std::unexpected(PortFailure{PortFailure::Step::Bind, error_text(errno)});
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(PortFailure{PortFailure::Step::Bind, error_text(errno)});
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return std::unexpected(PortFailure{PortFailure::Step::Lookup, error_text(errno)});
  }
  return ntohs(bound.sin_port);
}

}  // namespace sprelo
