#pragma once
// Waiting for a detached thread to be gone. A thread that reported its end may
// still be freeing what it holds (libcrypto's per-thread random state among
// it); a test that returns before then leaves the leak checker at exit to
// count that memory as lost.

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#endif

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <optional>

#include "tests/support/eventually.h"

namespace sprelo::testing {

// How many threads this process runs now; none when the system cannot tell.
inline std::optional<std::size_t> running_threads() {
#ifdef _WIN32
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  const DWORD process = GetCurrentProcessId();
  std::size_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process) ++count;
  }
  CloseHandle(snapshot);
  return count;
#else
  std::error_code error;
  const std::filesystem::directory_iterator tasks("/proc/self/task", error);
  if (error) return std::nullopt;
  return static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator{}));
#endif
}

// Whether the process is back to at most `count` threads before the deadline.
inline bool threads_wind_down_to(std::size_t count) {
  return eventually([count] {
    const auto now = running_threads();
    return now && *now <= count;
  });
}

}  // namespace sprelo::testing
