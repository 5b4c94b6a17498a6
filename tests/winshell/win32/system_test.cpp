#include "winshell/system.h"

#include <windows.h>

#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <format>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/os/command_line.h"
#include "core/text/utf16.h"
#include "tests/support/eventually.h"
#include "winshell/foreground.h"

namespace sprelo {
namespace {

using std::chrono::milliseconds;
using testing::eventually;

std::wstring wide(std::string_view text) {
  const std::u16string units = utf16_from_utf8(text);
  return {units.begin(), units.end()};
}

std::string narrow(std::wstring_view text) { return utf8_from_utf16(std::u16string(text.begin(), text.end())); }

// The helper program, built beside this test program; the elevated one is
// the same program with a manifest that asks to run as administrator.
constexpr std::wstring_view HELPER = L"system_helper.exe";
constexpr std::wstring_view ELEVATED_HELPER = L"elevated_helper.exe";

std::filesystem::path helper_path(std::wstring_view name) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(std::wstring(self, length)).parent_path() / name;
}

// A process handle that is closed with the object.
class Process {
 public:
  explicit Process(HANDLE handle) : handle_(handle) {}
  Process(Process&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ~Process() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process& operator=(Process&&) = delete;

  static Process open(DWORD id) { return Process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id)); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr; }
  bool ends_within(milliseconds time) const {
    return WaitForSingleObject(handle_, static_cast<DWORD>(time.count())) == WAIT_OBJECT_0;
  }
  DWORD exit_code() const {
    DWORD code = 0;
    GetExitCodeProcess(handle_, &code);
    return code;
  }
  void kill() const { TerminateProcess(handle_, 9); }

 private:
  HANDLE handle_;
};

// Starts the helper in a role, with its standard output going to an
// inheritable handle when one is given; an invalid process when that fails.
Process start_helper(std::span<const std::string> arguments, HANDLE output = nullptr,
                     std::wstring_view name = HELPER) {
  const std::filesystem::path helper = helper_path(name);
  std::wstring line = wide(windows_command_line(narrow(helper.native()), arguments));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
  }
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(helper.c_str(), line.data(), nullptr, nullptr, output != nullptr, 0, nullptr, nullptr, &startup,
                      &started)) {
    ADD_FAILURE() << "cannot start the helper: error " << GetLastError();
    return Process(nullptr);
  }
  CloseHandle(started.hThread);
  return Process(started.hProcess);
}

// A single-instance name of this test alone, so tests running side by side
// in one Wine prefix, and a running program, leave each other alone.
std::string unique_name(std::string_view test) {
  return std::format("Local\\Sprelo.Test.{}.{}", test, GetCurrentProcessId());
}

// The helper's exit codes in the role "contend".
constexpr DWORD CONTENDER_ACQUIRED = 0;
constexpr DWORD CONTENDER_ALREADY_RUNNING = 3;

TEST(Win32SingleInstance, OfTwoCopiesStartedTogetherOneRunsAndTheOtherGivesUpAfterTheBudget) {
  // The winner holds the mark far longer than the loser's budget.
  const std::string arguments[] = {"contend", unique_name("Race"), "6000"};
  const auto started = std::chrono::steady_clock::now();
  Process first = start_helper(arguments);
  Process second = start_helper(arguments);
  ASSERT_TRUE(first.valid() && second.valid());

  // Whichever ends first is the loser: it gave up while the winner still held the mark.
  const HANDLE both[] = {first.get(), second.get()};
  const DWORD ended = WaitForMultipleObjects(2, both, FALSE, 15000);
  const auto loser_time = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(ended == WAIT_OBJECT_0 || ended == WAIT_OBJECT_0 + 1);
  const Process& loser = ended == WAIT_OBJECT_0 ? first : second;
  const Process& winner = ended == WAIT_OBJECT_0 ? second : first;
  EXPECT_EQ(loser.exit_code(), CONTENDER_ALREADY_RUNNING);
  ASSERT_TRUE(winner.ends_within(milliseconds(15000)));
  EXPECT_EQ(winner.exit_code(), CONTENDER_ACQUIRED);
  EXPECT_GE(loser_time, milliseconds(1900)) << "the loser waited its budget before giving up";
}

TEST(Win32SingleInstance, ACopyWaitingForTheMarkTakesItWhenTheRunningCopyLetsGo) {
  const std::string name = unique_name("Release");
  const auto system = host_system();
  const InstanceLock lock = single_instance_lock(*system, name, milliseconds(0), sleep_on_this_thread);
  ASSERT_TRUE(std::holds_alternative<InstanceAcquired>(lock));
  std::atomic<SystemHandle> slot{std::get<InstanceAcquired>(lock).handle};
  ASSERT_NE(slot.load(), SystemHandle::None);

  const std::string arguments[] = {"contend", name, "0"};
  Process waiting = start_helper(arguments);
  ASSERT_TRUE(waiting.valid());
  EXPECT_FALSE(waiting.ends_within(milliseconds(700))) << "the new copy waits while the mark is held";
  release_single_instance(*system, slot);
  ASSERT_TRUE(waiting.ends_within(milliseconds(10000)));
  EXPECT_EQ(waiting.exit_code(), CONTENDER_ACQUIRED);
}

TEST(Win32SingleInstance, AMutexThisUserMayNotOpenMeansAnotherCopy) {
  // An empty access list: nobody may open the mutex, as with one made by an elevated copy.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{.nLength = sizeof attributes, .lpSecurityDescriptor = descriptor, .bInheritHandle = FALSE};
  const std::string name = unique_name("Denied");
  const HANDLE held = CreateMutexW(&attributes, FALSE, wide(name).c_str());
  LocalFree(descriptor);
  ASSERT_NE(held, nullptr);

  const auto system = host_system();
  const MutexCreation opened = system->create_named_mutex(name);
  if (opened.handle != SystemHandle::None) {
    system->close_handle(opened.handle);
    CloseHandle(held);
    GTEST_SKIP() << "this system lets anyone open a mutex whose access list is empty (error "
                 << opened.last_error << ")";
  }
  EXPECT_EQ(opened.last_error, SYSTEM_ERROR_ACCESS_DENIED);
  EXPECT_EQ(single_instance_lock(*system, name, milliseconds(100), sleep_on_this_thread),
            InstanceLock(AlreadyRunning{}));
  CloseHandle(held);
}

// Wine answers every query of a job's limits with zeros, so there the guard
// reports its read-back check failed although the limits it set do work.
bool running_on_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }
constexpr std::string_view WINE_JOB_GUARD_LINE =
    "job: guard NOT installed (job limits did not take effect failed, err=0); a hard kill can strand llama-server";

TEST(Win32JobGuard, EndsTheChildrenInTheJobWhenTheProcessIsKilledButNotOneStartedOutsideIt) {
  wchar_t temp[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  const std::filesystem::path folder(temp);
  const std::filesystem::path report = folder / std::format(L"sprelo-job-{}.txt", GetCurrentProcessId());
  const std::filesystem::path output_path = folder / std::format(L"sprelo-job-{}.out", GetCurrentProcessId());
  std::filesystem::remove(report);
  // The parent's standard output, which the child started outside the job inherits.
  SECURITY_ATTRIBUTES inheritable{.nLength = sizeof inheritable, .lpSecurityDescriptor = nullptr, .bInheritHandle = TRUE};
  const HANDLE output = CreateFileW(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  const std::string arguments[] = {"guard-parent", narrow(report.native())};
  Process parent = start_helper(arguments, output);
  CloseHandle(output);
  ASSERT_TRUE(parent.valid());

  // The report appears whole, by a rename; for a moment after it the renaming
  // handle can still hold the file, so a first open may fail.
  std::string status;
  DWORD outside_id = 0;
  DWORD inside_id = 0;
  std::string start_error;
  eventually([&] {
    std::ifstream lines(report);
    if (!std::getline(lines, status)) return false;
    lines >> outside_id >> inside_id;
    std::getline(lines >> std::ws, start_error);
    return true;
  });
  std::filesystem::remove(report);

  EXPECT_EQ(status, running_on_wine() ? WINE_JOB_GUARD_LINE : "job: kill-on-close guard installed");
  ASSERT_NE(outside_id, 0u) << "starting outside the job failed: " << start_error;
  ASSERT_NE(inside_id, 0u);
  const Process outside = Process::open(outside_id);
  const Process inside = Process::open(inside_id);
  ASSERT_TRUE(outside.valid() && inside.valid());
  EXPECT_FALSE(inside.ends_within(milliseconds(300))) << "the children run while their parent does";

  parent.kill();
  ASSERT_TRUE(parent.ends_within(milliseconds(5000)));
  EXPECT_TRUE(inside.ends_within(milliseconds(5000))) << "the child in the job ends with its parent";
  EXPECT_FALSE(outside.ends_within(milliseconds(1000))) << "the child started outside the job survives";
  outside.kill();
  inside.kill();
  ASSERT_TRUE(outside.ends_within(milliseconds(5000)));

  std::ifstream written(output_path);
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  written.close();
  std::filesystem::remove(output_path);
  EXPECT_NE(text.find(std::format("sleeper {}", outside_id)), std::string::npos) << "output: " << text;
}

// A job that forbids breaking away (one this program was started in) makes
// the start outside the job fail; a program that only hands the start on is
// then started inside the job and given the time to do so.
TEST(Win32JobGuard, InAJobThatForbidsBreakingAwayAHandingOnStartRunsInsideIt) {
  wchar_t temp[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  const std::filesystem::path report = std::filesystem::path(temp) / std::format(L"sprelo-closed-{}.txt", GetCurrentProcessId());
  std::filesystem::path mark = report;
  mark += L".mark";
  std::filesystem::remove(report);
  std::filesystem::remove(mark);
  const std::string arguments[] = {"closed-job", narrow(report.native())};
  Process parent = start_helper(arguments);
  ASSERT_TRUE(parent.valid());
  ASSERT_TRUE(parent.ends_within(milliseconds(20000)));
  EXPECT_EQ(parent.exit_code(), 0u);

  std::ifstream lines(report);
  std::string breakaway;
  std::getline(lines, breakaway);
  DWORD handed_id = 0;
  lines >> handed_id;
  std::string handing_error;
  std::getline(lines >> std::ws, handing_error);
  lines.close();
  std::ifstream marked(mark);
  DWORD ran_id = 0;
  marked >> ran_id;
  marked.close();
  std::filesystem::remove(report);
  std::filesystem::remove(mark);

  EXPECT_NE(breakaway, "started") << "the job let the child break away";
  ASSERT_NE(handed_id, 0u) << handing_error;
  EXPECT_EQ(ran_id, handed_id) << "the handing-on child ran, and ended before the start returned";
}

// The desktop's integrity levels, read of processes this test starts: one of
// ours runs at our level, one started as administrator above it (Wine
// elevates a program whose manifest asks for it without asking the user).
TEST(Win32Desktop, AProcessStartedAsAdministratorRunsAboveUsAndOneOfOursDoesNot) {
  const auto desktop = system_desktop();
  const std::optional<std::uint32_t> own = desktop->process_integrity_level(GetCurrentProcessId());
  ASSERT_TRUE(own.has_value());
  EXPECT_GE(*own, MEDIUM_INTEGRITY);
  EXPECT_EQ(desktop->process_integrity_level(0xFFFFFFF0u), std::nullopt) << "no such process";

  const std::string sleep[] = {"sleep"};
  const Process plain = start_helper(sleep);
  ASSERT_TRUE(plain.valid());
  const ForegroundInfo ours{.window = NO_WINDOW, .process_id = GetProcessId(plain.get()), .exe_name = "system_helper.exe"};
  EXPECT_EQ(desktop->process_integrity_level(ours.process_id), own);
  EXPECT_FALSE(runs_above_us(ours, *desktop));
  plain.kill();

  if (*own >= HIGH_INTEGRITY) GTEST_SKIP() << "the tests run as administrator already";
  const Process elevated = start_helper(sleep, nullptr, ELEVATED_HELPER);
  ASSERT_TRUE(elevated.valid());
  const ForegroundInfo console{.window = NO_WINDOW, .process_id = GetProcessId(elevated.get()),
                               .exe_name = "elevated_helper.exe"};
  EXPECT_EQ(desktop->process_integrity_level(console.process_id), HIGH_INTEGRITY);
  EXPECT_TRUE(runs_above_us(console, *desktop));
  elevated.kill();
}

TEST(Win32CommandLine, TheChildSplitsTheLineIntoTheArgumentsGiven) {
  const std::vector<std::string> arguments = {
      "plain", "", "two words", "tab\tin", "quote\"in", "ends\\", "dir with space\\", "\\\\server\\share\\",
      "a\\\\\"b", "\u00E9t\u00E9 \u0627\u0644\u0639\u0631\u0628\u064A\u0629",
  };
  const std::string program = "C:\\Program Files\\Sprelo\\sprelo.exe";
  const std::wstring line = wide(windows_command_line(program, arguments));
  int count = 0;
  wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::string> parsed;
  for (int i = 0; i < count; ++i) parsed.push_back(narrow(split[i]));
  LocalFree(split);
  ASSERT_EQ(parsed.size(), arguments.size() + 1) << line.size();
  EXPECT_EQ(parsed[0], program);
  for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(parsed[i + 1], arguments[i]) << "argument " << i;
}

// The theme flag is read from a private copy of the current user's registry,
// so that the machine's own value is neither read nor changed.
class Win32Theme : public ::testing::Test {
 protected:
  void SetUp() override {
    key_name_ = std::format(L"Software\\SpreloTest\\Theme{}", GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, root_), ERROR_SUCCESS);
  }
  void TearDown() override {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (root_ != nullptr) RegCloseKey(root_);
    RegDeleteTreeW(HKEY_CURRENT_USER, key_name_.c_str());
    // The parent goes too once no other test process uses it.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\SpreloTest");
  }

  std::wstring key_name_;
  HKEY root_ = nullptr;
};

TEST_F(Win32Theme, OnlyTheDwordOneMeansALightTaskbar) {
  const auto system = host_system();
  EXPECT_FALSE(system_uses_light_theme(*system)) << "no theme key";
  const std::wstring key = wide(THEME_KEY);
  const std::wstring value = wide(SYSTEM_USES_LIGHT_THEME);
  const struct {
    DWORD type;
    std::vector<BYTE> data;
    bool light;
  } cases[] = {
      {REG_DWORD, {1, 0, 0, 0}, true},
      {REG_DWORD, {0, 0, 0, 0}, false},
      {REG_DWORD, {2, 0, 0, 0}, false},
      {REG_SZ, {'1', 0, 0, 0}, false},
      {REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), c.type, c.data.data(),
                              static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
    EXPECT_EQ(system_uses_light_theme(*system), c.light) << "type " << c.type << " first byte " << int(c.data[0]);
  }
}

TEST(Win32Locale, TheUsersLanguagesAndLocaleAreNamesWithoutSortOrder) {
  const auto system = host_system();
  const std::vector<std::string> languages = preferred_ui_languages(*system);
  ASSERT_FALSE(languages.empty());
  for (const std::string& name : languages) EXPECT_FALSE(name.empty());
  const std::string locale = user_locale_name(*system);
  EXPECT_FALSE(locale.empty());
  EXPECT_EQ(locale.find('_'), std::string::npos) << locale;
}

// The ids of the running processes named explorer.exe.
std::set<DWORD> explorer_processes() {
  std::set<DWORD> ids;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, L"explorer.exe") == 0) ids.insert(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return ids;
}

// What the file manager's window shows is not checked; the started copies are
// ended again, since they would hold the test's output open.
TEST(Win32FileManager, StartsOnAFolderAndOnAFileToSelectWithoutWaiting) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "sprelo file manager test";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "sprelo.log") << "[1] line\n";
  const std::set<DWORD> before = explorer_processes();
  const auto system = host_system();
  EXPECT_TRUE(system->open_shell(folder, ShellView::Folder));
  EXPECT_TRUE(system->open_shell(folder / "sprelo.log", ShellView::SelectFile));

  std::set<DWORD> started;
  for (int tries = 0; tries < 50 && started.size() < 2; ++tries) {
    started.clear();
    std::ranges::set_difference(explorer_processes(), before, std::inserter(started, started.end()));
    Sleep(100);
  }
  EXPECT_EQ(started.size(), 2u);
  for (DWORD id : started) {
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
      TerminateProcess(process, 0);
      CloseHandle(process);
    }
  }
}

}  // namespace
}  // namespace sprelo
