/*
 * Starts child processes with posix_spawnp, captures their standard output and error through one
 * pipe, and times each from spawn until it is reaped. run_process serves both the comparisons and
 * fresh runs of this program, whose command fresh_command builds. report_probe_result prints a
 * line in the child, and the parent reads it back from the captured output with probe_result and
 * probe_numbers.
 */
#include "bench/support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <format>
#include <iostream>
#include <ranges>
#include <sstream>

extern char** environ;

namespace sprelo::bench {
namespace {

// The end of a failed run's output: enough to see why, never a whole log.
std::string output_tail(std::string_view output) {
  // An output of 1000 bytes keeps its last 600 bytes; 600 bytes or fewer are kept whole.
  constexpr std::size_t KEEP = 600;
  return std::string(output.size() > KEEP ? output.substr(output.size() - KEEP) : output);
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return std::format("exited with status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::format("was killed by signal {}", WTERMSIG(status));
  return std::format("ended with wait status {}", status);
}

}  // namespace

bool on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  // An empty entry, as in "a::b", joins to the bare program name, which is then checked against
  // the current folder.
  for (const auto folder : std::views::split(std::string_view(path), ':')) {
    const auto candidate = std::filesystem::path(std::string_view(folder)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::expected<ProcessRun, std::string> run_process(const std::vector<std::string>& command) {
  const std::string& program = command.at(0);
  std::vector<char*> argv;
  for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int pipe_ends[2];
  // O_CLOEXEC keeps both pipe ends out of the child's program. The dup2 copies made for the
  // child's stdout and stderr do not carry the flag, so only those stay open there.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::unexpected(std::format("pipe: {}", std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return std::unexpected(std::format("{} could not be started: {}", program, std::strerror(spawned)));
  }

  ProcessRun run;
  char buffer[64 * 1024];
  // The whole output is read before waitpid, so a child that writes more than the pipe holds is
  // not left blocked.
  for (;;) {
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got > 0) {
      run.output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The measured time covers spawning, the whole run and reaping.
  run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(std::format("{} {}:\n{}", program, status_text(status), output_tail(run.output)));
  }
  return run;
}

std::vector<std::string> fresh_command(std::string_view probe, const std::vector<std::string>& args) {
  // /proc/self/exe names the running executable on Linux, and its slash keeps posix_spawnp from
  // searching the PATH.
  std::vector<std::string> command = {"/proc/self/exe", "--fresh", std::string(probe)};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::string probe_result(std::string_view output) {
  constexpr std::string_view MARK = "result: ";
  std::string result;
  for (const auto piece : std::views::split(output, '\n')) {
    const std::string_view line(piece);
    // A later match overwrites an earlier one, so "result: 1\nresult: 2" gives "2".
    if (line.starts_with(MARK)) result = line.substr(MARK.size());
  }
  return result;
}

std::vector<double> probe_numbers(std::string_view output) {
  std::istringstream words(probe_result(output));
  std::vector<double> numbers;
  // Parsing stops at the first word that is not a number, so "3.5 7 x 9" gives 3.5 and 7.
  for (double number = 0; words >> number;) numbers.push_back(number);
  return numbers;
}

// std::endl flushes, so the line reaches the pipe even if the probe's process exits right after.
void report_probe_result(std::string_view result) { std::cout << "result: " << result << std::endl; }

}  // namespace sprelo::bench
