// A second process for the desktop-service tests, in one of these roles:
//   contend NAME HOLD_MS  takes the single-instance mark of that name and holds it HOLD_MS;
//                       exits 0 (acquired), 2 (acquired without a handle) or 3 (already running)
//   guard-parent FILE   installs the job guard, starts this helper as a
//                       sleeper twice, once outside the job and once plainly,
//                       writes "{status line}\n{outside pid} {inside pid}\n" to
//                       FILE and waits to be killed
//   sleep               writes "sleeper {pid}" to its standard output and sleeps
//                       for a minute, long enough to be watched
//   closed-job FILE     puts itself in a kill-on-close job that forbids
//                       breaking away, tries to start this helper as a sleeper
//                       outside the job, then starts it handing on (role
//                       "hand-on FILE.mark"), and writes "{breakaway error or
//                       'started'}\n{handing-on pid} {error}\n" to FILE
//   hand-on FILE        writes its process id to FILE and ends

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <string_view>

#include "winshell/system.h"

namespace {

using namespace sprelo;

int contend(const char* name, int hold_ms) {
  const auto system = host_system();
  const InstanceLock lock = single_instance_lock(*system, name, SINGLE_INSTANCE_WAIT_BUDGET, sleep_on_this_thread);
  if (std::holds_alternative<AlreadyRunning>(lock)) return 3;
  Sleep(static_cast<DWORD>(hold_ms));
  return std::get<InstanceAcquired>(lock).handle == SystemHandle::None ? 2 : 0;
}

// Starts this helper as a sleeper without any creation flag: it joins the job.
DWORD start_plain_sleeper(const std::wstring& self) {
  std::wstring line = L"\"" + self + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    return 0;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return started.dwProcessId;
}

// The report is written aside and renamed, so the watcher never reads half of it.
void write_report(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  std::ofstream(partial) << text;
  std::filesystem::rename(partial, path);
}

int guard_parent(const char* report_path) {
  const auto system = host_system();
  const std::string status = job_guard_status_text(install_job_guard(*system));
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 1;
  const std::string arguments[] = {"sleep"};
  const auto outside = spawn_breakaway(*system, self, arguments);
  const DWORD inside = start_plain_sleeper(self);
  std::string report = std::format("{}\n{} {}\n", status, outside.value_or(0), inside);
  if (!outside) report += outside.error() + "\n";
  write_report(report_path, report);
  Sleep(INFINITE);
  return 0;
}

int closed_job(const std::string& report_path) {
  const auto system = host_system();
  const auto job = system->create_job();
  if (!job || !system->set_job_limit_flags(*job, JOB_LIMIT_KILL_ON_JOB_CLOSE) ||
      !system->assign_current_process(*job)) {
    return 1;
  }
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 1;
  const std::string sleeper[] = {"sleep"};
  const auto outside = spawn_breakaway(*system, self, sleeper);
  if (outside) {
    if (const HANDLE started = OpenProcess(PROCESS_TERMINATE, FALSE, *outside)) {
      TerminateProcess(started, 0);
      CloseHandle(started);
    }
  }
  const std::string hand_on[] = {"hand-on", report_path + ".mark"};
  const auto handed = spawn_handing_on(*system, self, hand_on);
  write_report(report_path, (outside ? std::string("started") : outside.error()) + "\n" +
                                std::to_string(handed.value_or(0)) + " " + (handed ? "" : handed.error()) + "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view role = argc > 1 ? argv[1] : "";
  if (role == "contend" && argc == 4) return contend(argv[2], std::stoi(argv[3]));
  if (role == "guard-parent" && argc == 3) return guard_parent(argv[2]);
  if (role == "closed-job" && argc == 3) return closed_job(argv[2]);
  if (role == "hand-on" && argc == 3) {
    write_report(argv[2], std::to_string(GetCurrentProcessId()));
    return 0;
  }
  if (role == "sleep") {
    std::printf("sleeper %lu\n", GetCurrentProcessId());
    std::fflush(stdout);
    Sleep(60'000);
    return 0;
  }
  return 64;
}
