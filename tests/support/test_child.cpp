// A child process for the process tests, the same on every system:
//   test_child write FILE ARG...  writes the arguments, each ended by a line feed, to FILE
//   test_child exit N             ends with exit code N
//   test_child sleep N            sleeps N seconds, then ends with 0

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string_view command = argv[1];
  if (command == "write") {
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
    return out ? 0 : 1;
  }
  if (command == "exit") return std::stoi(argv[2]);
  if (command == "sleep") {
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));
    return 0;
  }
  return 2;
}
