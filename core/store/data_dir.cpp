/*
 * Works out the data directory from the package identity and "LOCALAPPDATA", and reads the version
 * out of the package full name. data_dir reads both inputs afresh on each call and passes them to
 * the pure rule data_dir_from.
 */
#include "core/store/data_dir.h"

#include <ranges>

#include "core/os/os.h"
#include "core/text/path_text.h"

namespace sprelo {

std::filesystem::path data_dir_from(const std::optional<std::string>& family_name,
                                    const std::optional<std::filesystem::path>& local_app_data) {
  // This is checked before the family name, so a packaged process without "LOCALAPPDATA" also gets
  // the relative "Sprelo".
  if (!local_app_data || local_app_data->empty()) return "Sprelo";
  if (family_name && !family_name->empty()) {
    return *local_app_data / "Packages" / path_from_text(*family_name) / "LocalState";
  }
  return *local_app_data / "Sprelo";
}

std::filesystem::path data_dir() {
  return data_dir_from(package_family_name(), environment_path("LOCALAPPDATA"));
}

std::optional<std::string> package_family_name() { return current_package_family_name(); }

std::optional<std::string> package_version() {
  const auto full_name = current_package_full_name();
  if (!full_name) return std::nullopt;
  return package_version_from_full_name(*full_name);
}

std::optional<std::string> package_version_from_full_name(std::string_view full_name) {
  auto fields = full_name | std::views::split('_');
  auto version = std::ranges::next(fields.begin(), 1, fields.end());
  if (version == fields.end() || std::ranges::empty(*version)) return std::nullopt;
  return std::string((*version).begin(), (*version).end());
}

}  // namespace sprelo
