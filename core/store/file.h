#pragma once
// Whole-file reading and writing for the small JSON stores in the data
// directory. A write replaces the file in one step (a flushed temporary file
// in the same folder, renamed over it), so a crash or a full disk never leaves
// a truncated store; a store that cannot be parsed is kept as a ".bad" copy
// before anything can overwrite it, and a loader learns when a file must not
// be overwritten at all (it cannot be read, or that copy failed).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sprelo {

// The whole file, none when it does not exist, or the operating system's
// error text for any other failure.
std::expected<std::optional<std::string>, std::string> read_store_file(const std::filesystem::path& path);

// Replaces the file with `bytes`: writes a temporary file beside it, flushes
// it and renames it over the target. The folder must exist. On failure the
// old file is unchanged, no temporary file is left, and the error is the
// operating system's text.
std::expected<void, std::string> write_store_file(const std::filesystem::path& path, std::string_view bytes);

// The path of the copy kept of a store that could not be parsed: the same
// name with ".bad" appended.
std::filesystem::path bad_copy_path(const std::filesystem::path& path);

// Keeps `bytes`, the contents of a store that could not be parsed, as its
// ".bad" copy, replacing an older copy; the system's error text on failure.
std::expected<void, std::string> keep_bad_copy(const std::filesystem::path& path, std::string_view bytes);

// True when nothing is at `path`, not even a link (a path through a file, for
// one); false when something is there or the system cannot tell.
bool nothing_at(const std::filesystem::path& path);

// What a loader found in a store file, and whether the file may be written
// over. A file that exists but cannot be read, or cannot be parsed and has no
// ".bad" copy, still holds the user's only copy of what it held: `hold` then
// says why, and no write may replace the file until a new read clears it.
template <class T>
struct StoreRead {
  enum class Found : std::uint8_t { Missing, Parsed, Unreadable, Unparsable };
  Found found = Found::Missing;
  T value{};                        // the contents when Parsed, else the empty value
  std::string error;                // the read error when Unreadable, the parser's when Unparsable
  std::optional<std::string> hold;  // the read error, or the failed ".bad" copy's error
};

// Reads a store file and parses it with `parse` (bytes to std::expected<T,
// std::string>). An unparsable file is kept as its ".bad" copy first.
template <class T, class Parse>
StoreRead<T> read_store(const std::filesystem::path& path, Parse parse) {
  StoreRead<T> read;
  auto bytes = read_store_file(path);
  if (!bytes) {
    read.found = StoreRead<T>::Found::Unreadable;
    read.error = bytes.error();
    if (!nothing_at(path)) read.hold = std::move(bytes.error());
    return read;
  }
  if (!bytes->has_value()) return read;
  std::expected<T, std::string> parsed = parse(std::string_view(**bytes));
  if (parsed) {
    read.found = StoreRead<T>::Found::Parsed;
    read.value = std::move(*parsed);
    return read;
  }
  read.found = StoreRead<T>::Found::Unparsable;
  read.error = std::move(parsed.error());
  if (auto copied = keep_bad_copy(path, **bytes); !copied) read.hold = std::move(copied.error());
  return read;
}

}  // namespace sprelo
