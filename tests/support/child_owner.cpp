// A stand-in owner of a child process, for the test that the child does not
// outlive it: starts the program named by the second argument (with the rest
// as its arguments) through spawn_hidden_process, writes the child's process
// id to the file named by the first argument, and then waits to be killed.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::vector<std::string> arguments(argv + 3, argv + argc);
  auto child = sprelo::spawn_hidden_process(argv[2], arguments);
  if (!child) return 1;
  // Written aside and renamed, so the test never reads half a number.
  const std::filesystem::path id_file = argv[1];
  std::filesystem::path partial = id_file;
  partial += ".partial";
  std::ofstream(partial) << child->id();
  std::filesystem::rename(partial, id_file);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
