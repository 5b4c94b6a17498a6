#pragma once
// A store file that cannot be taken in, set up in a fresh folder in one of the
// ways a store meets on a user's machine: something else in its place that
// cannot be read (here a link to a folder, which a write would replace as if
// it were a file), or a damaged file on a disk too full for its ".bad" copy.
// The full disk is a tiny tmpfs mounted for the test; where mounting is not
// permitted, and on Windows, where neither fault is made, the test is skipped.
// Also a store file that another program holds for a while: it can be read,
// but neither deleted nor replaced until it is let go.

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tests/support/files.h"

namespace sprelo::testing {

enum class StoreFault : std::uint8_t { LinkToFolder, UnparsableOnFullDisk };

inline constexpr std::array<StoreFault, 2> STORE_FAULTS = {StoreFault::LinkToFolder, StoreFault::UnparsableOnFullDisk};

class FaultyStoreFolder {
 public:
  FaultyStoreFolder(StoreFault fault, std::string_view file_name)
      : fault_(fault), folder_(temp_.path() / "store"), file_(folder_ / file_name) {
    std::filesystem::create_directories(folder_);
#ifdef _WIN32
    skip_reason_ = "the store faults are made with Linux's links and file systems";
#else
    if (fault == StoreFault::LinkToFolder) {
      std::filesystem::create_directories(temp_.path() / "elsewhere");
      std::filesystem::create_directory_symlink(temp_.path() / "elsewhere", file_);
      return;
    }
    const std::string options = "size=" + std::to_string(16 * page());
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      skip_reason_ = std::string("cannot mount a small file system here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    write_file_bytes(file_, damaged_bytes());
    fill_leaving_two_pages();
#endif
  }
  ~FaultyStoreFolder() {
#ifndef _WIN32
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
#endif
  }
  FaultyStoreFolder(const FaultyStoreFolder&) = delete;
  FaultyStoreFolder& operator=(const FaultyStoreFolder&) = delete;

  // Set when the fault cannot be made here; the test skips with it.
  const std::optional<std::string>& skip_reason() const { return skip_reason_; }
  // The folder that holds the store file.
  const std::filesystem::path& folder() const { return folder_; }
  // The system's error text that a write of the store must fail with.
  std::string_view error() const {
    return fault_ == StoreFault::LinkToFolder ? "Is a directory" : "No space left on device";
  }
  // The store file is as the fault left it, and no ".bad" copy appeared.
  bool left_as_it_was() const {
    std::filesystem::path bad = file_;
    bad += ".bad";
    if (std::filesystem::exists(bad)) return false;
    if (fault_ == StoreFault::LinkToFolder) return std::filesystem::is_symlink(file_);
    const auto bytes = read_file_bytes(file_);
    return std::string(bytes.begin(), bytes.end()) == damaged_bytes();
  }

 private:
  // No store parses this; at four pages its copy does not fit where a small
  // store's new contents do.
  static std::string damaged_bytes() { return "{" + std::string(4 * page() - 1, 'x'); }

#ifndef _WIN32
  // Writes until the disk is full, then gives two pages back.
  void fill_leaving_two_pages() {
    const std::filesystem::path filler = folder_ / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string bytes(page(), 'f');
    std::size_t written = 0;
    for (ssize_t got; (got = ::write(fd, bytes.data(), bytes.size())) > 0;) written += static_cast<std::size_t>(got);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(written - 2 * page())), 0) << std::strerror(errno);
    ::close(fd);
  }

#endif

  static std::size_t page() {
#ifdef _WIN32
    return 4096;
#else
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
  }

  StoreFault fault_;
  TempDir temp_;
  std::filesystem::path folder_;
  std::filesystem::path file_;
  bool mounted_ = false;
  std::optional<std::string> skip_reason_;
};

// A file held by another program until let go: here the file bind-mounted
// over itself, which Linux neither unlinks nor renames over ("Device or
// resource busy"). Where mounting is not permitted, and on Windows, the test
// is skipped.
class HeldFile {
 public:
  explicit HeldFile(std::filesystem::path file) : file_(std::move(file)) {
#ifdef _WIN32
    skip_reason_ = "a held file is made with Linux's bind mounts";
#else
    if (::mount(file_.c_str(), file_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      skip_reason_ = std::string("cannot bind-mount a file here: ") + std::strerror(errno);
      return;
    }
    held_ = true;
#endif
  }
  ~HeldFile() { let_go(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Set when the hold cannot be made here; the test skips with it.
  const std::optional<std::string>& skip_reason() const { return skip_reason_; }
  // The other program lets go of the file.
  void let_go() {
#ifndef _WIN32
    if (!std::exchange(held_, false)) return;
    EXPECT_EQ(::umount2(file_.c_str(), 0), 0) << std::strerror(errno);
#endif
  }

 private:
  std::filesystem::path file_;
  bool held_ = false;
  std::optional<std::string> skip_reason_;
};

// The system's error text for a held file that is deleted or replaced.
inline constexpr std::string_view HELD_FILE_ERROR = "Device or resource busy";

}  // namespace sprelo::testing
