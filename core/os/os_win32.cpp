#include "core/os/os.h"

// winsock2.h must come before windows.h, which would pull in the old winsock.
#include <winsock2.h>
#include <windows.h>
#include <appmodel.h>

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include "core/os/command_line.h"
#include "core/os/filetime.h"

namespace sprelo {
namespace {

std::error_code error_code_of(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

std::error_code last_error() { return error_code_of(::GetLastError()); }

std::string error_text(DWORD code) { return error_code_of(code).message(); }

std::wstring to_utf16(std::string_view text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Ill-formed UTF-16 (an unpaired surrogate) becomes U+FFFD.
std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
  return text;
}

std::uint64_t filetime_units(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t as_number(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// Closes the handle on every way out of a scope.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  // Hands the handle over; it is no longer closed here.
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes now, so that an error of the close itself can be reported.
  std::expected<void, std::error_code> close() {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (!::CloseHandle(handle)) return std::unexpected(last_error());
    return {};
  }

 private:
  HANDLE handle_;
};

// Files stay open to other readers, writers and deleters, as on POSIX.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, SHARE_ALL, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::expected<void, std::error_code> write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) return std::unexpected(last_error());
    bytes.remove_prefix(written);
  }
  return {};
}

// Reads into the buffer from the file's current position: how many bytes came, 0 at the end.
std::expected<std::size_t, std::error_code> read_some(HANDLE file, std::span<char> buffer) {
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1U << 30));
  if (!::ReadFile(file, buffer.data(), wanted, &got, nullptr)) return std::unexpected(last_error());
  return got;
}

// Takes a system call that fills a UTF-16 buffer given its length in units
// and answers the length it needs: grows the buffer until the text fits.
template <typename Fill>
std::optional<std::string> package_name(Fill fill) {
  UINT32 length = 0;
  if (fill(&length, nullptr) != ERROR_INSUFFICIENT_BUFFER || length == 0) return std::nullopt;
  std::wstring name(length, L'\0');
  if (fill(&length, name.data()) != ERROR_SUCCESS) return std::nullopt;
  name.resize(std::min<std::size_t>(length, name.size()));
  while (!name.empty() && name.back() == L'\0') name.pop_back();
  return to_utf8(name);
}

bool is_not_found(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_DRIVE ||
         code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

}  // namespace

std::optional<ProcessElapsed> process_cpu_times() {
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &creation, &exit, &kernel, &user)) return std::nullopt;
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return elapsed_since_creation(filetime_units(creation), filetime_units(now));
}

std::optional<std::string> current_package_family_name() {
  return package_name([](UINT32* length, PWSTR name) { return ::GetCurrentPackageFamilyName(length, name); });
}

std::optional<std::string> current_package_full_name() {
  return package_name([](UINT32* length, PWSTR name) { return ::GetCurrentPackageFullName(length, name); });
}

std::optional<std::filesystem::path> environment_path(std::string_view name) {
  const std::wstring wide_name = to_utf16(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::filesystem::path();
    }
    if (length < value.size()) {
      value.resize(length);
      return std::filesystem::path(value);
    }
    value.resize(length);  // the length needed, with the terminator
  }
}

std::optional<std::uint64_t> installed_memory_kb() {
  ULONGLONG kb = 0;
  if (!::GetPhysicallyInstalledSystemMemory(&kb) || kb == 0) return std::nullopt;
  return kb;
}

std::optional<std::uint32_t> available_logical_processors() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask)) return std::nullopt;
  const int count = std::popcount(static_cast<std::uint64_t>(process_mask));
  if (count <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(count);
}

bool processor_has_avx2() { return __builtin_cpu_supports("avx2"); }

bool is_local_absolute_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool drive = text.size() >= 3 && ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'));
  return drive && text[1] == L':' && separator(text[2]);
}

std::optional<std::filesystem::path> executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    if (path.size() >= 32768) return std::nullopt;  // longer than any Windows path
    path.resize(path.size() * 2);
  }
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  std::string bytes;
  auto read = read_file_in_chunks(path, 64 * 1024,
                                  [&](std::span<const char> chunk) { bytes.append(chunk.data(), chunk.size()); });
  if (!read) return std::unexpected(read.error());
  return bytes;
}

std::expected<void, std::error_code> read_file_in_chunks(const std::filesystem::path& path, std::size_t chunk_bytes,
                                                         const std::function<void(std::span<const char>)>& consume) {
  OwnedHandle file(open_file(path, GENERIC_READ, OPEN_EXISTING));
  if (!file.valid()) return std::unexpected(last_error());
  std::vector<char> buffer(std::max<std::size_t>(chunk_bytes, 1));
  for (;;) {
    auto got = read_some(file.get(), buffer);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return {};
    consume(std::span<const char>(buffer.data(), *got));
  }
}

std::expected<void, std::error_code> write_new_file_flushed(const std::filesystem::path& path,
                                                            std::string_view bytes) {
  OwnedHandle file(open_file(path, GENERIC_WRITE, CREATE_NEW));
  if (!file.valid()) return std::unexpected(last_error());
  if (auto written = write_all(file.get(), bytes); !written) return written;
  if (!::FlushFileBuffers(file.get())) return std::unexpected(last_error());
  return file.close();
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::unexpected(last_error());
  }
  return {};
}

std::expected<void, std::error_code> append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  OwnedHandle file(open_file(path, FILE_APPEND_DATA, OPEN_ALWAYS));
  if (!file.valid()) return std::unexpected(last_error());
  if (auto written = write_all(file.get(), bytes); !written) return written;
  return file.close();
}

std::expected<FileWriter, std::error_code> FileWriter::create_or_truncate(const std::filesystem::path& path) {
  const HANDLE file = open_file(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  return FileWriter(as_number(file));
}

std::expected<FileWriter, std::error_code> FileWriter::open_at_end(const std::filesystem::path& path) {
  OwnedHandle file(open_file(path, GENERIC_WRITE, OPEN_EXISTING));
  if (!file.valid()) return std::unexpected(last_error());
  if (!::SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_END)) return std::unexpected(last_error());
  return FileWriter(as_number(file.release()));
}

void FileWriter::close() {
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
  handle_ = -1;
}

std::expected<void, std::error_code> FileWriter::write(std::string_view bytes) {
  return write_all(as_handle(handle_), bytes);
}

std::expected<void, std::error_code> FileWriter::flush_to_device() {
  if (!::FlushFileBuffers(as_handle(handle_))) return std::unexpected(last_error());
  return {};
}

std::expected<FileReader, std::error_code> FileReader::open(const std::filesystem::path& path) {
  const HANDLE file = open_file(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  return FileReader(as_number(file));
}

void FileReader::close() {
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
  handle_ = -1;
}

std::expected<std::uint64_t, std::error_code> FileReader::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(as_handle(handle_), &size)) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::expected<std::size_t, std::error_code> FileReader::read_at(std::uint64_t offset, std::span<char> buffer) const {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::uint64_t at = offset + filled;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - filled, 1U << 30));
    DWORD got = 0;
    if (!::ReadFile(as_handle(handle_), buffer.data() + filled, wanted, &got, &position)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return std::unexpected(last_error());
    }
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

// On Windows the handle is the process handle, closed with the object.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), id_(other.id_), waited_(other.waited_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) ::CloseHandle(as_handle(handle_));
    handle_ = std::exchange(other.handle_, -1);
    id_ = other.id_;
    waited_ = other.waited_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
}

std::expected<void, std::string> ChildProcess::kill() {
  if (handle_ == -1 || waited_) return std::unexpected(error_text(ERROR_INVALID_HANDLE));
  if (!::TerminateProcess(as_handle(handle_), 1)) return std::unexpected(error_text(::GetLastError()));
  return {};
}

std::expected<void, std::string> ChildProcess::wait() {
  if (handle_ == -1 || waited_) return std::unexpected(error_text(ERROR_INVALID_HANDLE));
  if (::WaitForSingleObject(as_handle(handle_), INFINITE) == WAIT_FAILED) {
    return std::unexpected(error_text(::GetLastError()));
  }
  waited_ = true;
  return {};
}

std::expected<std::optional<std::uint32_t>, std::string> ChildProcess::exit_code() const {
  if (handle_ == -1 || waited_) return std::unexpected(error_text(ERROR_INVALID_HANDLE));
  // Asked by waiting without time, since an exit code of 259 looks like "still active".
  const DWORD state = ::WaitForSingleObject(as_handle(handle_), 0);
  if (state == WAIT_TIMEOUT) return std::optional<std::uint32_t>();
  if (state == WAIT_FAILED) return std::unexpected(error_text(::GetLastError()));
  DWORD code = 0;
  if (!::GetExitCodeProcess(as_handle(handle_), &code)) return std::unexpected(error_text(::GetLastError()));
  return std::optional<std::uint32_t>(code);
}

std::expected<ChildProcess, SpawnFailure> spawn_hidden_process(const std::filesystem::path& program,
                                                               std::span<const std::string> arguments) {
  const auto failure = [](DWORD code) { return std::unexpected(SpawnFailure{is_not_found(code), error_text(code)}); };
  // The standard handles are the null device, the only handles the child inherits.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OwnedHandle null_device(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null_device.valid()) return failure(::GetLastError());
  HANDLE inherited = null_device.get();
  SIZE_T list_bytes = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_bytes);
  std::vector<unsigned char> list_memory(list_bytes);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &list_bytes)) return failure(::GetLastError());
  struct ListCleanup {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListCleanup() { ::DeleteProcThreadAttributeList(list); }
  } cleanup{attributes};
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherited, sizeof inherited,
                                   nullptr, nullptr)) {
    return failure(::GetLastError());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inherited;
  startup.StartupInfo.hStdOutput = inherited;
  startup.StartupInfo.hStdError = inherited;
  startup.lpAttributeList = attributes;
  std::wstring command_line = to_utf16(windows_command_line(to_utf8(program.wstring()), arguments));
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        nullptr, &startup.StartupInfo, &started)) {
    return failure(::GetLastError());
  }
  ::CloseHandle(started.hThread);
  return ChildProcess(as_number(started.hProcess), started.dwProcessId);
}

std::expected<std::uint16_t, PortFailure> free_loopback_tcp_port() {
  WSADATA data{};
  if (const int started = ::WSAStartup(MAKEWORD(2, 2), &data); started != 0) {
    return std::unexpected(PortFailure{PortFailure::Step::Bind, error_text(static_cast<DWORD>(started))});
  }
  struct WinsockCleanup {
    ~WinsockCleanup() { ::WSACleanup(); }
  } cleanup;
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) {
    return std::unexpected(PortFailure{PortFailure::Step::Bind, error_text(static_cast<DWORD>(::WSAGetLastError()))});
  }
  struct SocketCleanup {
    SOCKET socket;
    ~SocketCleanup() { ::closesocket(socket); }
  } close_listener{listener};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(PortFailure{PortFailure::Step::Bind, error_text(static_cast<DWORD>(::WSAGetLastError()))});
  }
  sockaddr_in bound{};
  int length = sizeof bound;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return std::unexpected(
        PortFailure{PortFailure::Step::Lookup, error_text(static_cast<DWORD>(::WSAGetLastError()))});
  }
  return ntohs(bound.sin_port);
}

}  // namespace sprelo
