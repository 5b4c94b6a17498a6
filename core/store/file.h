#pragma once
// Whole-file reading and writing for the small JSON stores in the data
// directory. A write replaces the file in one step (a flushed temporary file
// in the same folder, renamed over it), so a crash or a full disk never leaves
// a truncated store; a store that cannot be parsed is kept as a ".bad" copy
// before anything can overwrite it.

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
// ".bad" copy, replacing an older copy. Best effort: a failure is ignored,
// since the caller goes on with an empty or default store either way.
void keep_bad_copy(const std::filesystem::path& path, std::string_view bytes);

}  // namespace sprelo
