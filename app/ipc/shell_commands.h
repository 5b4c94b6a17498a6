#pragma once
// The commands whose bodies live with the dispatcher: the status line, the
// settings read and saved whole, the program's facts for the About card,
// restarting, and the thin wrappers of the model manager's commands. Every
// body reads what it needs afresh; none keeps state between calls.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ipc/invoke_handler.h"
#include "core/base/event_sink.h"
#include "core/engine/status_line.h"
#include "core/models/apply_settings.h"
#include "core/models/download.h"
#include "core/models/environment.h"
#include "winshell/system.h"

namespace sprelo {

inline constexpr std::string_view APP_INFO_VERSION = "0.5.0";

// The program's facts for the About card and the log actions.
struct AppInfo {
  std::string version;
  std::string data_dir;
  std::string settings_path;
  std::string models_dir;
  std::string log_path;
  bool has_model = false;  // the models folder holds a ".bin" or ".gguf" file
  std::string platform;
  std::vector<std::pair<std::uint32_t, std::string>> key_names;  // always empty on Windows
  std::string region;  // the user's locale name, such as "en-GB"; empty when unknown
  // Why the clean-up card's local model cannot run from this program's
  // folder, in the interface language; none when its server is there.
  std::optional<std::string> local_cleanup_unavailable;

  bool operator==(const AppInfo&) const = default;
};

// {"version", "data_dir", "settings_path", "models_dir", "log_path",
// "has_model", "platform", "key_names", "region", "local_cleanup_unavailable"}.
std::string app_info_json(const AppInfo& info);

// The facts of this data directory and of the running program's folder;
// creates the log's folder.
AppInfo get_app_info(const std::filesystem::path& data_dir, System& system);

// Whether an entry of the folder has the extension "bin" or "gguf" in any
// ASCII case; false when the folder cannot be listed.
bool folder_has_model_file(const std::filesystem::path& folder);

// The status line for the saved settings (the defaults when they cannot be
// read) and the model that runs, or else would load; never fails.
StatusReport get_status(const ModelEnvironment& environment);

struct ShellCommandServices {
  std::function<ModelEnvironment()> model_environment;  // read afresh for each call
  System& system;
  ApplySettings apply_settings;
  std::function<void()> restart_app;
  std::shared_ptr<EventSink> events;  // the windows, for the download's progress
  DownloadEnvironment download;
};

// Adds get_status, get_settings, save_settings, get_app_info, restart_app,
// get_model_status, list_models, get_pair_advice, select_model,
// use_auto_model, download_model and remove_model.
void add_shell_commands(CommandTable& table, ShellCommandServices services);

}  // namespace sprelo
