// The System seam over the Win32 API.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "core/text/utf16.h"
#include "winshell/system.h"

namespace sprelo {
namespace {

static_assert(sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION) == 144);
static_assert(JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE == JOB_LIMIT_KILL_ON_JOB_CLOSE);
static_assert(JOB_OBJECT_LIMIT_BREAKAWAY_OK == JOB_LIMIT_BREAKAWAY_OK);
static_assert(ERROR_ACCESS_DENIED == SYSTEM_ERROR_ACCESS_DENIED);
static_assert(ERROR_ALREADY_EXISTS == SYSTEM_ERROR_ALREADY_EXISTS);
static_assert(LOCALE_NAME_MAX_LENGTH == LOCALE_NAME_UNITS);

// Text handed to Windows (c_str() gives it its terminating zero).
std::wstring wide(std::string_view text) {
  const std::u16string units = utf16_from_utf8(text);
  return {units.begin(), units.end()};
}

std::u16string units_of(const wchar_t* text, std::size_t count) { return {text, text + count}; }

HANDLE to_win32(SystemHandle handle) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)); }
SystemHandle from_win32(HANDLE handle) { return static_cast<SystemHandle>(reinterpret_cast<std::uintptr_t>(handle)); }

std::unexpected<std::uint32_t> last_error() { return std::unexpected(static_cast<std::uint32_t>(GetLastError())); }

std::string error_text(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// The process's standard handles duplicated as inheritable, so that a child
// can be given exactly these and no other inheritable handle of the process.
class InheritableStandardHandles {
 public:
  InheritableStandardHandles() {
    for (std::size_t i = 0; i < 3; ++i) {
      const HANDLE own = GetStdHandle(STANDARD[i]);
      if (own == nullptr || own == INVALID_HANDLE_VALUE) continue;
      HANDLE copy = nullptr;
      if (DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        copies_[i] = copy;
      }
    }
  }
  ~InheritableStandardHandles() {
    for (const HANDLE copy : copies_) {
      if (copy != nullptr) CloseHandle(copy);
    }
  }
  InheritableStandardHandles(const InheritableStandardHandles&) = delete;
  InheritableStandardHandles& operator=(const InheritableStandardHandles&) = delete;

  HANDLE input() const { return copies_[0]; }
  HANDLE output() const { return copies_[1]; }
  HANDLE error() const { return copies_[2]; }

  std::vector<HANDLE> present() const {
    std::vector<HANDLE> handles;
    for (const HANDLE copy : copies_) {
      if (copy != nullptr) handles.push_back(copy);
    }
    return handles;
  }

 private:
  static constexpr DWORD STANDARD[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE copies_[3] = {nullptr, nullptr, nullptr};
};

// A process-thread attribute list naming the only handles a child inherits.
class InheritedHandleList {
 public:
  explicit InheritedHandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T bytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
    storage_.resize(bytes);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &bytes)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~InheritedHandleList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritedHandleList(const InheritedHandleList&) = delete;
  InheritedHandleList& operator=(const InheritedHandleList&) = delete;

  // None when the list could not be built.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;  // the list points into this
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Starts the program with exactly our standard handles to inherit; the
// caller closes the handles of what started.
std::expected<PROCESS_INFORMATION, std::string> start_process(const std::filesystem::path& program,
                                                              std::string_view command_line, DWORD job_flags) {
  std::wstring line = wide(command_line);  // CreateProcessW may write into it
  const InheritableStandardHandles standard;
  const std::vector<HANDLE> inherited = standard.present();
  const InheritedHandleList handle_list(inherited);
  const bool inherit = !inherited.empty() && handle_list.get() != nullptr;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  DWORD flags = job_flags | CREATE_UNICODE_ENVIRONMENT;
  if (inherit) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard.input();
    startup.StartupInfo.hStdOutput = standard.output();
    startup.StartupInfo.hStdError = standard.error();
    startup.lpAttributeList = handle_list.get();
    startup.StartupInfo.cb = sizeof startup;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherit ? TRUE : FALSE, flags, nullptr,
                      nullptr, &startup.StartupInfo, &started)) {
    return std::unexpected(error_text(GetLastError()));
  }
  return started;
}

class Win32System final : public System {
 public:
  std::optional<std::uint32_t> theme_dword(std::string_view value_name) override {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, wide(THEME_KEY).c_str(), wide(value_name).c_str(),
                                        RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
  }

  std::u16string preferred_ui_language_units() override {
    ULONG languages = 0;
    ULONG length = 0;
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &languages, nullptr, &length) || length == 0) return {};
    std::vector<wchar_t> buffer(length);
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &languages, buffer.data(), &length)) return {};
    return units_of(buffer.data(), std::min<std::size_t>(length, buffer.size()));
  }

  std::u16string user_default_locale_units() override {
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    const int written = GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH);
    if (written <= 0) return {};
    return units_of(buffer, static_cast<std::size_t>(written));
  }

  bool load_vulkan_loader() override {
    // The module stays loaded for the life of the process.
    return LoadLibraryW(wide(VULKAN_LOADER).c_str()) != nullptr;
  }

  std::expected<SystemHandle, std::uint32_t> create_job() override {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return last_error();
    return from_win32(job);
  }

  std::expected<void, std::uint32_t> set_job_limit_flags(SystemHandle job, std::uint32_t flags) override {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = flags;
    if (!SetInformationJobObject(to_win32(job), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      return last_error();
    }
    return {};
  }

  std::expected<void, std::uint32_t> assign_current_process(SystemHandle job) override {
    if (!AssignProcessToJobObject(to_win32(job), GetCurrentProcess())) return last_error();
    return {};
  }

  std::expected<bool, std::uint32_t> current_process_in_job(SystemHandle job) override {
    BOOL in_job = FALSE;
    if (!IsProcessInJob(GetCurrentProcess(), to_win32(job), &in_job)) return last_error();
    return in_job != FALSE;
  }

  std::expected<std::uint32_t, std::uint32_t> job_limit_flags(SystemHandle job) override {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    if (!QueryInformationJobObject(to_win32(job), JobObjectExtendedLimitInformation, &limits, sizeof limits,
                                   nullptr)) {
      return last_error();
    }
    return limits.BasicLimitInformation.LimitFlags;
  }

  std::expected<std::uint32_t, std::string> start_process_outside_job(const std::filesystem::path& program,
                                                                    std::string_view command_line) override {
    const auto started = start_process(program, command_line, CREATE_BREAKAWAY_FROM_JOB);
    if (!started) return std::unexpected(started.error());
    // The child is not waited for.
    CloseHandle(started->hThread);
    CloseHandle(started->hProcess);
    return static_cast<std::uint32_t>(started->dwProcessId);
  }

  std::expected<std::uint32_t, std::string> run_process_in_job(const std::filesystem::path& program,
                                                             std::string_view command_line,
                                                             std::chrono::milliseconds wait) override {
    const auto started = start_process(program, command_line, 0);
    if (!started) return std::unexpected(started.error());
    CloseHandle(started->hThread);
    WaitForSingleObject(started->hProcess, static_cast<DWORD>(wait.count()));
    CloseHandle(started->hProcess);
    return static_cast<std::uint32_t>(started->dwProcessId);
  }

  std::expected<void, std::string> open_shell(const std::filesystem::path& path, ShellView view) override {
    // Explorer reads its own command line rather than the C runtime's
    // arguments: the path goes in quotes after "/select," (a Windows path
    // cannot hold a quote).
    std::wstring line = L"explorer.exe ";
    if (view == ShellView::SelectFile) line += L"/select,";
    line += L"\"" + path.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Outside the program's job, so that closing the program leaves the
    // window open; a process in a job that forbids breaking away starts
    // inside. Detached: the file manager gets none of our standard handles.
    const DWORD detached = DETACHED_PROCESS;
    bool ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, detached | CREATE_BREAKAWAY_FROM_JOB,
                             nullptr, nullptr, &startup, &started);
    if (!ok && GetLastError() == ERROR_ACCESS_DENIED) {
      ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, detached, nullptr, nullptr, &startup,
                          &started);
    }
    if (!ok) return std::unexpected(error_text(GetLastError()));
    // The file manager is not waited for.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return {};
  }

  MutexCreation create_named_mutex(std::string_view name) override {
    SetLastError(ERROR_SUCCESS);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(name).c_str());
    const DWORD error = GetLastError();
    return {.handle = from_win32(mutex), .last_error = static_cast<std::uint32_t>(error)};
  }

  void close_handle(SystemHandle handle) override { CloseHandle(to_win32(handle)); }
};

}  // namespace

std::unique_ptr<System> host_system() { return std::make_unique<Win32System>(); }

}  // namespace sprelo
