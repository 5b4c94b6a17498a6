/*
 * Reads and replaces whole store files. A missing file reads as an empty optional, and any other
 * read failure becomes its error text. A write goes to a randomly named temporary file beside the
 * target, which then replaces the target; only a name clash retries with a new name. keep_bad_copy
 * goes through the same write, under the ".bad" name.
 */
#include "core/store/file.h"

#include <format>
#include <random>

#include "core/os/os.h"

namespace sprelo {
namespace {

// A fresh name beside the target. The random part keeps two writers of the
// same store (threads or processes) from sharing a temporary file.
std::filesystem::path temporary_path_beside(const std::filesystem::path& path) {
  std::random_device random;
  // The first draw fills the upper 32 bits and the second the lower ones. The "{:016x}" format
  // always gives 16 hex digits, as in "history.json.<16 hex digits>.tmp".
  const std::uint64_t tag = (static_cast<std::uint64_t>(random()) << 32) | random();
  std::filesystem::path temporary = path;
  temporary += std::format(".{:016x}.tmp", tag);
  return temporary;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_store_file(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (bytes.error() == std::errc::no_such_file_or_directory) return std::optional<std::string>();
  return std::unexpected(bytes.error().message());
}

std::expected<void, std::string> write_store_file(const std::filesystem::path& path, std::string_view bytes) {
  constexpr int ATTEMPTS = 3;
  std::error_code error;
  // At most three names are tried, and only while creation reports that the file exists. After
  // three clashes that error is returned. Any other write or replace failure removes the temporary
  // file and stops.
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    const std::filesystem::path temporary = temporary_path_beside(path);
    auto written = write_new_file_flushed(temporary, bytes);
    if (!written && written.error() == std::errc::file_exists) {
      error = written.error();
      continue;
    }
    if (written) {
      auto replaced = replace_file(temporary, path);
      if (replaced) return {};
      error = replaced.error();
    } else {
      error = written.error();
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    break;
  }
  return std::unexpected(error.message());
}

bool nothing_at(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
}

std::filesystem::path bad_copy_path(const std::filesystem::path& path) {
  std::filesystem::path copy = path;
  copy += ".bad";
  return copy;
}

std::expected<void, std::string> keep_bad_copy(const std::filesystem::path& path, std::string_view bytes) {
  return write_store_file(bad_copy_path(path), bytes);
}

}  // namespace sprelo
