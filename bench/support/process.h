#pragma once
// Whole processes timed from start to exit, as a user at the command line
// would time them: the comparisons with outside tools run both sides this
// way, and first-call figures come from a fresh process of the benchmark
// program itself.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sprelo::bench {

// One finished run of a process.
struct ProcessRun {
  double ms = 0;       // from starting the process until it had exited and was reaped
  std::string output;  // its standard output and error, interleaved as written
};

// True when `program` names an executable file in a folder of the PATH.
bool on_path(std::string_view program);

// Runs `command` (a program, looked up on the PATH unless it holds a slash,
// then its arguments) with no input and waits for it. A process that cannot
// start, or that exits other than with status 0, is an error naming it with
// the end of its output.
std::expected<ProcessRun, std::string> run_process(const std::vector<std::string>& command);

// The command that starts this program again as a fresh process that does
// only `probe` with `args` (see run_program in main.h) and exits.
std::vector<std::string> fresh_command(std::string_view probe, const std::vector<std::string>& args);

// What a probe reported: the rest of the output's last line that starts with
// "result: ", or empty when no line does.
std::string probe_result(std::string_view output);

// The numbers of a probe's result, in order; none for no result line.
std::vector<double> probe_numbers(std::string_view output);

// Prints a probe's result line.
void report_probe_result(std::string_view result);

}  // namespace sprelo::bench
