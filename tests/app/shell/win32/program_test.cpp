// The program itself under Wine on a virtual display, started as the user
// starts it: it comes up with its icon in the notification area and a live
// hotkey (the microphone is ALSA's null device, which ctest names for these
// tests, since there is no sound card); a second sprelo.exe, started while the first runs, shows the
// "already running" box and ends with code 0 while the first runs on. Its
// file carries the application icon that Explorer and the taskbar show.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/models/resolution.h"
#include "core/os/os.h"
#include "core/store/settings_file.h"
#include "tests/support/assets.h"
#include "tests/support/environment.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/wine_tray.h"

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
      id_ = started.dwProcessId;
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
  DWORD id() const { return id_; }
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
  DWORD id_ = 0;
};

std::wstring program_path() {
  std::wstring path;
  for (const char c : std::string(SPRELO_EXE)) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

std::wstring program_command_line() { return L"\"" + program_path() + L"\""; }

// The text of a message box's message.
std::wstring message_of(HWND box) {
  wchar_t text[1024] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  return text;
}

// The message box captioned "Sprelo" of the process, or nullptr.
HWND message_box_of(DWORD process) {
  for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", L"Sprelo")) != nullptr;) {
    DWORD owner = 0;
    GetWindowThreadProcessId(box, &owner);
    if (owner == process) return box;
  }
  return nullptr;
}

// A data directory as a user has it after the first run: the English test
// model under a catalog name, the machine measured.
void prepare_data_directory(const std::filesystem::path& data) {
  std::filesystem::create_directories(models_dir(data));
  std::filesystem::copy_file(testing::asset_path("models/random-s64-l1.en.bin"), models_dir(data) / "ggml-base.en.bin");
  Settings settings = default_settings();
  settings.first_run_done = true;
  settings.cpu_benchmark_ms = 1000;
  ASSERT_TRUE(write_settings(settings, data));
}

bool log_has(const std::filesystem::path& log, std::string_view line) {
  return read_file(log).value_or("").find(line) != std::string::npos;
}

TEST(Program, ComesUpWithItsTrayIconAndALiveHotkey) {
  SPRELO_REQUIRE_ASSET("models/random-s64-l1.en.bin");
  const testing::TempDir temp;
  const testing::EnvironmentValue local_app_data("LOCALAPPDATA", temp.path().string().c_str());
  prepare_data_directory(temp.path() / "Sprelo");
  const std::filesystem::path log = temp.path() / "Sprelo" / "logs" / "sprelo.log";
  const int icons_before = testing::wine_tray_icon_count();

  Process program(program_command_line());
  ASSERT_TRUE(program.started()) << GetLastError();
  EXPECT_TRUE(testing::eventually([&] { return testing::wine_tray_icon_count() == icons_before + 1; }, 120s))
      << "no icon was added to the notification area";
  EXPECT_TRUE(testing::eventually([&] { return log_has(log, "startup: hotkey live at "); }, 120s))
      << read_file(log).value_or("no log");
  EXPECT_TRUE(program.running());
}

TEST(Program, ASecondCopyShowsTheAlreadyRunningBoxAndEndsWithCodeZero) {
  const testing::TempDir temp;
  const testing::EnvironmentValue local_app_data("LOCALAPPDATA", temp.path().string().c_str());
  const std::filesystem::path log = temp.path() / "Sprelo" / "logs" / "sprelo.log";

  Process first(program_command_line());
  ASSERT_TRUE(first.started()) << GetLastError();
  ASSERT_TRUE(testing::eventually([&] { return log_has(log, "startup: tray up at "); }))
      << "the first copy did not come up";

  Process second(program_command_line());
  ASSERT_TRUE(second.started()) << GetLastError();
  // The first copy has a box of its own: its settings window cannot open without WebView2.
  HWND box = nullptr;
  ASSERT_TRUE(testing::eventually([&] { return (box = message_box_of(second.id())) != nullptr; }))
      << "no message box came up";
  EXPECT_EQ(message_of(box).rfind(L"Sprelo is already running.", 0), 0u) << "message: " << message_of(box).size();

  // OK is pressed on the box itself: in a full test run the keyboard focus
  // may sit in another program's window on the shared display.
  ASSERT_TRUE(PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));

  // Under Wine a process can be held for minutes while another test program
  // with windows runs beside it, so the wait is long; it ends as soon as the copy does.
  EXPECT_EQ(second.exit_code(240s), std::optional<DWORD>(0));
  EXPECT_TRUE(first.running());
}

// The side of an icon's colour bitmap.
std::optional<LONG> icon_side(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return std::nullopt;
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof(colour), &colour);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return colour.bmWidth == colour.bmHeight ? std::optional<LONG>(colour.bmWidth) : std::nullopt;
}

// The icon group's directory as the program file stores it.
#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width;  // 0 for 256
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
struct IconGroup {
  WORD reserved;
  WORD type;
  WORD count;
  IconGroupEntry entries[1];
};
#pragma pack(pop)

TEST(Program, ItsFileCarriesTheApplicationIconInEverySize) {
  const std::wstring path = program_path();

  // As Explorer reads it: one icon, at the large and the small icon size.
  EXPECT_EQ(ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0), 1u);
  HICON large = nullptr;
  HICON small = nullptr;
  ExtractIconExW(path.c_str(), 0, &large, &small, 1);
  EXPECT_EQ(icon_side(large), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(icon_side(small), GetSystemMetrics(SM_CXSMICON));
  DestroyIcon(large);
  DestroyIcon(small);

  // Group 1 holds each size drawn for it, so none is scaled from another.
  HMODULE program = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << GetLastError();
  HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(found, nullptr);
  const auto* group = static_cast<const IconGroup*>(LockResource(LoadResource(program, found)));
  ASSERT_NE(group, nullptr);
  std::vector<int> sides;
  for (WORD i = 0; i < group->count; ++i) sides.push_back(group->entries[i].width == 0 ? 256 : group->entries[i].width);
  std::ranges::sort(sides);
  EXPECT_EQ(sides, (std::vector<int>{16, 24, 32, 48, 64, 256}));
  for (const int side : sides) {
    SCOPED_TRACE(side);
    HICON icon = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, 0));
    EXPECT_EQ(icon_side(icon), side);
    DestroyIcon(icon);
  }
  FreeLibrary(program);
}

}  // namespace
}  // namespace sprelo
