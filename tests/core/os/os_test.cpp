#include "core/os/os.h"

#ifndef _WIN32
#include <signal.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <format>
#include <initializer_list>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/http_server.h"
#include "tests/support/processes.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

TEST(ProcessCpuTimes, GivesTheShortTimeThisTestProcessHasRun) {
  const auto elapsed = process_cpu_times();
  ASSERT_TRUE(elapsed.has_value());
  EXPECT_LT(elapsed->seconds, 600u);
  EXPECT_LT(elapsed->nanoseconds, 1'000'000'000u);
}

TEST(PackageIdentity, NoPackageOutsideWindows) {
  EXPECT_EQ(current_package_family_name(), std::nullopt);
  EXPECT_EQ(current_package_full_name(), std::nullopt);
}

TEST(EnvironmentPath, ReadsSetAndUnsetVariables) {
  {
    testing::EnvironmentValue value("SPRELO_TEST_VARIABLE", "/some/where");
    EXPECT_EQ(environment_path("SPRELO_TEST_VARIABLE"), std::filesystem::path("/some/where"));
  }
  EXPECT_EQ(environment_path("SPRELO_TEST_VARIABLE"), std::nullopt);
}

TEST(FileOperations, ReadWriteAppendAndReplace) {
  testing::TempDir dir;
  const auto a = dir.path() / "a";
  const auto b = dir.path() / "b";

  EXPECT_EQ(read_file(a).error(), std::errc::no_such_file_or_directory);
  ASSERT_TRUE(write_new_file_flushed(a, "one"));
  EXPECT_EQ(write_new_file_flushed(a, "again").error(), std::errc::file_exists);
  EXPECT_EQ(read_file(a).value(), "one");

  ASSERT_TRUE(append_to_file(b, "x\n"));
  ASSERT_TRUE(append_to_file(b, "y\n"));
  EXPECT_EQ(read_file(b).value(), "x\ny\n");

  ASSERT_TRUE(replace_file(a, b));
  EXPECT_EQ(read_file(b).value(), "one");
  EXPECT_FALSE(std::filesystem::exists(a));

  EXPECT_EQ(read_file(dir.path()).error(), testing::FOLDER_IN_PLACE_OF_FILE_CODE);
  EXPECT_FALSE(append_to_file(dir.path(), "z"));
}

TEST(MachineFacts, MemoryProcessorsAndExecutableOfThisMachine) {
  std::ifstream meminfo("/proc/meminfo");
  std::string label;
  std::uint64_t total_kb = 0;
  meminfo >> label >> total_kb;
  ASSERT_EQ(label, "MemTotal:");
#ifdef _WIN32
  // Wine gives the same figure, rounded to whole pages.
  ASSERT_TRUE(installed_memory_kb().has_value());
  EXPECT_LE(std::max(*installed_memory_kb(), total_kb) - std::min(*installed_memory_kb(), total_kb), 4u);
#else
  EXPECT_EQ(installed_memory_kb(), total_kb);
#endif

  const auto processors = available_logical_processors();
  ASSERT_TRUE(processors.has_value());
  EXPECT_GE(*processors, 1u);
  EXPECT_LE(*processors, std::thread::hardware_concurrency());

  const auto executable = executable_path();
  ASSERT_TRUE(executable.has_value());
  EXPECT_EQ(executable->stem(), "core_tests");
}

TEST(MachineFacts, Avx2AsTheKernelListsTheProcessorsFlags) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  bool listed = false;
  while (std::getline(cpuinfo, line)) {
    if (line.starts_with("flags")) {
      listed = (line + " ").find(" avx2 ") != std::string::npos;
      break;
    }
  }
  EXPECT_EQ(processor_has_avx2(), listed);
}

TEST(FileOperations, ReadsAFileInChunks) {
  testing::TempDir dir;
  const auto path = dir.path() / "f";
  testing::write_file_bytes(path, "abcdefghij");
  std::vector<std::string> pieces;
  const auto collect = [&](std::span<const char> piece) { pieces.emplace_back(piece.begin(), piece.end()); };

  ASSERT_TRUE(read_file_in_chunks(path, 4, collect));
  EXPECT_EQ(pieces, (std::vector<std::string>{"abcd", "efgh", "ij"}));

  pieces.clear();
  testing::write_file_bytes(path, "");
  ASSERT_TRUE(read_file_in_chunks(path, 4, collect));
  EXPECT_TRUE(pieces.empty());

  EXPECT_EQ(read_file_in_chunks(dir.path() / "missing", 4, collect).error(), std::errc::no_such_file_or_directory);
}

TEST(FileOperations, ReadsPiecesOfAFileAtAnyOffset) {
  testing::TempDir dir;
  const auto path = dir.path() / "f";
  testing::write_file_bytes(path, "abcdefghij");
  auto reader = FileReader::open(path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->size(), 10u);
  const struct {
    std::uint64_t offset;
    std::size_t wanted;
    std::string got;
  } cases[] = {{0, 4, "abcd"}, {7, 4, "hij"}, {10, 4, ""}, {1000, 4, ""}, {3, 0, ""}};
  for (const auto& c : cases) {
    std::string buffer(c.wanted, '?');
    auto got = reader->read_at(c.offset, buffer);
    ASSERT_TRUE(got) << c.offset;
    EXPECT_EQ(buffer.substr(0, *got), c.got) << c.offset;
  }
  EXPECT_EQ(FileReader::open(dir.path() / "missing").error(), std::errc::no_such_file_or_directory);
}

TEST(FileOperations, WritesAFileInPiecesFromTheStartOrItsEnd) {
  testing::TempDir dir;
  const auto path = dir.path() / "f";
  EXPECT_EQ(FileWriter::open_at_end(path).error(), std::errc::no_such_file_or_directory);
  {
    auto writer = FileWriter::create_or_truncate(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("abc"));
    ASSERT_TRUE(writer->write("def"));
    ASSERT_TRUE(writer->flush_to_device());
  }
  {
    auto writer = FileWriter::open_at_end(path);
    ASSERT_TRUE(writer);
    FileWriter moved = std::move(*writer);
    ASSERT_TRUE(moved.write("gh"));
  }
  EXPECT_EQ(read_file(path).value(), "abcdefgh");
  {
    auto writer = FileWriter::create_or_truncate(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("x"));
  }
  EXPECT_EQ(read_file(path).value(), "x");
  EXPECT_EQ(FileWriter::create_or_truncate(dir.path()).error(), testing::FOLDER_IN_PLACE_OF_FILE_CODE);
}

// The test child (tests/support/test_child.cpp) runs the same on every system.
std::filesystem::path test_child() { return SPRELO_TEST_CHILD; }

std::vector<std::string> child_arguments(std::initializer_list<std::string> arguments) { return arguments; }

TEST(ChildProcess, PassesEachArgumentWhole) {
  testing::TempDir dir;
  const auto out = dir.path() / "out.txt";
  // Blanks, quotes, shell characters, an empty argument and backslashes
  // before quotes must all arrive unsplit and unchanged: on Windows the list
  // travels as one command line that the child's runtime splits again.
  const std::vector<std::string> passed = {"a b;c", "$HOME \"q\"", "", "C:\\my dir\\", "a\\\"b", "tab\there"};
  auto arguments = child_arguments({"write", out.string()});
  arguments.insert(arguments.end(), passed.begin(), passed.end());
  auto child = spawn_hidden_process(test_child(), arguments);
  ASSERT_TRUE(child.has_value()) << child.error().text;
  ASSERT_TRUE(child->wait().has_value());
  std::string expected;
  for (const auto& argument : passed) expected += argument + "\n";
  EXPECT_EQ(read_file(out).value_or(""), expected);
}

TEST(ChildProcess, KillEndsTheProcessAndWaitReleasesIt) {
  auto child = spawn_hidden_process(test_child(), child_arguments({"sleep", "30"}));
  ASSERT_TRUE(child.has_value()) << child.error().text;
  const std::uint64_t id = child->id();
  EXPECT_TRUE(testing::process_runs(id));
  EXPECT_TRUE(child->kill().has_value());
  EXPECT_TRUE(child->wait().has_value());
  EXPECT_FALSE(testing::process_runs(id));
  // Afterwards the id is not ours any more: nothing is signalled or waited.
  EXPECT_FALSE(child->kill().has_value());
  EXPECT_FALSE(child->wait().has_value());
}

TEST(ChildProcess, TellsAMissingProgramFromOtherLaunchFailures) {
  testing::TempDir dir;
  const auto not_executable = dir.path() / "notes.txt";
  testing::write_file_bytes(not_executable, "just text");
  const struct {
    std::filesystem::path program;
    bool not_found;
  } cases[] = {
      {dir.path() / "missing-server", true},
      {dir.path() / "no-folder" / "server", true},
      {not_executable / "server", true},
      {not_executable, false},
      {dir.path(), false},
  };
  for (const auto& c : cases) {
    const auto child = spawn_hidden_process(c.program, {});
    ASSERT_FALSE(child.has_value()) << c.program;
    EXPECT_EQ(child.error().not_found, c.not_found) << c.program << ": " << child.error().text;
    EXPECT_FALSE(child.error().text.empty()) << c.program;
  }
}

TEST(ChildProcess, ExitCodeIsNoneWhileItRunsThenItsCodeOrTheKillsCode) {
  for (const std::uint32_t code : {0u, 3u}) {
    auto child = spawn_hidden_process(test_child(), child_arguments({"exit", std::to_string(code)}));
    ASSERT_TRUE(child.has_value()) << child.error().text;
    EXPECT_EQ(testing::wait_until_ended(*child), code);
    EXPECT_EQ(child->exit_code(), code);  // asking again gives the same
    ASSERT_TRUE(child->wait().has_value());
    EXPECT_FALSE(child->exit_code().has_value()) << "the id is not ours after wait()";
  }

  auto running = spawn_hidden_process(test_child(), child_arguments({"sleep", "30"}));
  ASSERT_TRUE(running.has_value()) << running.error().text;
  const auto still_running = running->exit_code();
  EXPECT_TRUE(still_running.has_value() && !still_running->has_value());
  EXPECT_TRUE(running->kill().has_value());
  EXPECT_EQ(testing::wait_until_ended(*running), testing::KILLED_EXIT_CODE);
  EXPECT_TRUE(running->wait().has_value());
}

#ifdef _WIN32
TEST(ChildProcess, DoesNotOutliveAKilledOwner) {
  GTEST_SKIP() << "on Windows the program's job object ends its children; its own tests show it";
}
#else
TEST(ChildProcess, ExitCodeOfASignalIsAbove128) {
  auto child = spawn_hidden_process("/bin/sh", child_arguments({"-c", "kill -TERM $$"}));
  ASSERT_TRUE(child.has_value()) << child.error().text;
  EXPECT_EQ(testing::wait_until_ended(*child), 128 + SIGTERM);
  EXPECT_TRUE(std::filesystem::exists(std::format("/proc/{}", child->id()))) << "released before wait()";
  EXPECT_TRUE(child->wait().has_value());
}

TEST(ChildProcess, DoesNotOutliveAKilledOwner) {
  testing::TempDir dir;
  const auto id_file = dir.path() / "child-id";
  auto owner = spawn_hidden_process(SPRELO_CHILD_OWNER,
                                    child_arguments({id_file.string(), test_child().string(), "sleep", "30"}));
  ASSERT_TRUE(owner.has_value()) << owner.error().text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(id_file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::uint64_t child_id = std::stoull(read_file(id_file).value_or("0"));
  ASSERT_NE(child_id, 0u) << "the owner never started its child";
  EXPECT_TRUE(testing::process_runs(child_id));

  ASSERT_TRUE(owner->kill().has_value());
  ASSERT_TRUE(owner->wait().has_value());
  // Not our child: ended is all that can be seen of it.
  const auto end_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (testing::process_runs(child_id) && std::chrono::steady_clock::now() < end_deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(testing::process_runs(child_id));
}
#endif

TEST(FreeLoopbackTcpPort, GivesAPortThatCanBeBoundAgain) {
  const auto port = free_loopback_tcp_port();
  ASSERT_TRUE(port.has_value()) << port.error().text;
  EXPECT_GT(*port, 0);
  httplib::Server server;
  EXPECT_TRUE(server.bind_to_port("127.0.0.1", *port));
}

}  // namespace
}  // namespace sprelo
