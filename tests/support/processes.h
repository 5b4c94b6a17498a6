#pragma once
// Watching processes from tests: waiting for a child to end without taking
// its exit from its owner, and telling whether any process still runs.

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <chrono>
#include <cstdint>
#include <format>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "core/os/os.h"

namespace sprelo::testing {

// Waits up to ten seconds for the child to end and gives its exit code; none
// when it still runs then or the system cannot tell. The child is left to be
// waited for by its owner.
inline std::optional<std::uint32_t> wait_until_ended(const ChildProcess& child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto code = child.exit_code();
    if (code && code->has_value()) return **code;
    if (!code || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

#ifdef _WIN32
// The exit code of a process ended by ChildProcess::kill.
inline constexpr std::uint32_t KILLED_EXIT_CODE = 1;

// True while a process with this id exists and has not ended.
inline bool process_runs(std::uint64_t id) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return false;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}
#else
// The exit code of a process ended by ChildProcess::kill: SIGKILL's, above 128.
inline constexpr std::uint32_t KILLED_EXIT_CODE = 128 + SIGKILL;

// True while a process with this id exists and has not ended; one that ended
// but whose exit nobody has taken yet does not count.
inline bool process_runs(std::uint64_t id) {
  std::ifstream stat(std::format("/proc/{}/stat", id));
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the command name, which is in parentheses and may hold blanks.
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
  const char state = line[name_end + 2];
  return state != 'Z' && state != 'X';
}

#endif

}  // namespace sprelo::testing
