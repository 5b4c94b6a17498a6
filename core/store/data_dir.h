#pragma once
// Where every file of the program lives: the data directory, found from the
// package identity of the process and the "LOCALAPPDATA" environment value.
// Finding it never creates it; each writer creates it before writing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sprelo {

// The rule behind data_dir: "LOCALAPPDATA"/Packages/<family>/LocalState for a
// packaged process, "LOCALAPPDATA"/Sprelo otherwise, and the relative path
// "Sprelo" when "LOCALAPPDATA" is unset or empty. An empty family name counts
// as none.
std::filesystem::path data_dir_from(const std::optional<std::string>& family_name,
                                    const std::optional<std::filesystem::path>& local_app_data);

// The data directory of this process, read afresh on every call. Never fails.
std::filesystem::path data_dir();

// The package family name of the running process, or none when it is not packaged.
std::optional<std::string> package_family_name();

// The version field of the package full name, or none when the process is
// not packaged.
std::optional<std::string> package_version();

// The second "_"-separated field of a package full name (name, version,
// architecture, resource id, publisher id), or none when it is missing or empty.
std::optional<std::string> package_version_from_full_name(std::string_view full_name);

}  // namespace sprelo
