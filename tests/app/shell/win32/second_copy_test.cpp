// The program itself under Wine on a virtual display: a second sprelo.exe,
// started while the first runs, shows the "already running" box, which is
// answered at the X server with xdotool, and ends with code 0; the first runs on.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/os/os.h"
#include "tests/support/environment.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"

namespace sprelo {
namespace {

using namespace std::chrono_literals;

// A started process, ended by the test when it is still running at the end.
class Process {
 public:
  explicit Process(std::wstring command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
      CloseHandle(started.hThread);
      process_ = started.hProcess;
    }
  }
  ~Process() {
    if (process_ == nullptr) return;
    if (running()) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 10'000);
    CloseHandle(process_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return process_ != nullptr; }
  bool running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  // The exit code once it has ended within the time, else none.
  std::optional<DWORD> exit_code(std::chrono::milliseconds within) const {
    if (WaitForSingleObject(process_, static_cast<DWORD>(within.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  HANDLE process_ = nullptr;
};

std::wstring program_command_line() {
  std::wstring path;
  for (const char c : std::string(SPRELO_EXE)) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return L"\"" + path + L"\"";
}

// The text of a message box's message.
std::wstring message_of(HWND box) {
  wchar_t text[1024] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  return text;
}

TEST(SecondCopy, ShowsTheAlreadyRunningBoxAndEndsWithCodeZero) {
  const testing::TempDir temp;
  const testing::EnvironmentValue local_app_data("LOCALAPPDATA", temp.path().string().c_str());
  const std::filesystem::path log = temp.path() / "Sprelo" / "logs" / "sprelo.log";

  Process first(program_command_line());
  ASSERT_TRUE(first.started()) << GetLastError();
  ASSERT_TRUE(testing::eventually([&] { return read_file(log).value_or("").find("startup: tray up at ") != std::string::npos; }))
      << "the first copy did not come up";

  Process second(program_command_line());
  ASSERT_TRUE(second.started()) << GetLastError();
  HWND box = nullptr;
  ASSERT_TRUE(testing::eventually([&] {
    box = FindWindowW(L"#32770", L"Sprelo");
    return box != nullptr;
  })) << "no message box came up";
  EXPECT_EQ(message_of(box).rfind(L"Sprelo is already running.", 0), 0u) << "message: " << message_of(box).size();

  // OK is pressed on the box itself: in a full test run the keyboard focus
  // may sit in another program's window on the shared display.
  ASSERT_TRUE(PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));

  // Under Wine a process can be held for minutes while another test program
  // with windows runs beside it, so the wait is long; it ends as soon as the copy does.
  EXPECT_EQ(second.exit_code(240s), std::optional<DWORD>(0));
  EXPECT_TRUE(first.running());
}

}  // namespace
}  // namespace sprelo
