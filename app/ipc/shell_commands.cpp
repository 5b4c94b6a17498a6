/*
 * Builds the shell's own commands and the facts they answer with. add_shell_commands moves the
 * services into one shared record that every row's body captures, so the services live as long as
 * any row does. Each body asks model_environment for a fresh environment on every call, then
 * either turns the result into compact JSON or passes the operation's error text through
 * unchanged. Every row added here is Sync, so each body runs on the thread that delivered the
 * call. get_status falls back to the default settings when they cannot be read, while get_settings
 * reports that failure to the page.
 */
#include "app/ipc/shell_commands.h"

#include <nlohmann/json.hpp>

#include <format>
#include <optional>

#include "core/byo/local_llm.h"
#include "core/models/commands.h"
#include "core/models/json.h"
#include "core/models/list.h"
#include "core/models/pair_advice.h"
#include "core/models/resolution.h"
#include "core/models/status.h"
#include "core/os/os.h"
#include "core/store/diagnostic_log.h"
#include "core/store/settings_file.h"
#include "core/store/settings_json.h"
#include "core/text/ascii.h"
#include "core/text/languages.h"
#include "core/text/path_text.h"
#include "winshell/hotkey_text.h"

namespace sprelo {
namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 gives the one-line form; error_handler_t::replace puts the replacement character
// in place of invalid UTF-8 instead of throwing.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A record's JSON text, or the operation's error text.
template <class T, class ToJson>
IpcOutcome answer_with(const std::expected<T, std::string>& result, ToJson to_json) {
  // to_json runs only on a value; an error text reaches the page exactly as the operation wrote
  // it.
  if (!result) return std::unexpected(result.error());
  return to_json(*result);
}

std::expected<Settings, std::string> load_for_page(const std::filesystem::path& data_dir) {
  auto loaded = load_settings(data_dir);
  // Only the settings of a successful load are kept; a load failure is turned into page text by
  // fmt_engine_error.
  if (!loaded) return std::unexpected(fmt_engine_error(loaded.error()));
  return std::move(loaded->settings);
}

IpcOutcome settings_answer(const std::expected<Settings, std::string>& settings) {
  // Only readable settings are serialised, always in the compact layout.
  if (!settings) return std::unexpected(settings.error());
  return settings_to_json(*settings, JsonLayout::Compact);
}

}  // namespace

std::string app_info_json(const AppInfo& info) {
  // Each key name becomes a two-element array [vk, name] rather than an object. Keys keep the
  // order written here because ordered_json is used. A missing local_cleanup_unavailable becomes
  // JSON null through Json().
  Json key_names = Json::array();
  for (const auto& [vk, name] : info.key_names) key_names.push_back(Json::array({vk, name}));
  return compact({
      {"version", info.version},
      {"data_dir", info.data_dir},
      {"settings_path", info.settings_path},
      {"models_dir", info.models_dir},
      {"log_path", info.log_path},
      {"has_model", info.has_model},
      {"platform", info.platform},
      {"key_names", std::move(key_names)},
      {"region", info.region},
      {"local_cleanup_unavailable", info.local_cleanup_unavailable ? Json(*info.local_cleanup_unavailable) : Json()},
  });
}

bool folder_has_model_file(const std::filesystem::path& folder) {
  std::error_code error;
  // The error_code overloads keep the walk from throwing. A folder that cannot be opened, or an
  // error while stepping, ends the loop, and the function then gives false unless a match was
  // already seen.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::optional<std::string> name = unicode_path_text(it->path().filename());
    // Names that cannot be turned into Unicode text are skipped rather than failing the walk.
    if (!name) continue;
    const std::size_t dot = name->rfind('.');
    if (dot == std::string::npos) continue;
    // The extension is whatever follows the last dot. For example, "ggml-base.en.BIN" gives "BIN",
    // lower-cased to "bin", which matches. A name ending in a dot gives an empty extension, which
    // does not match.
    const std::string extension = ascii_lower_case(std::string_view(*name).substr(dot + 1));
    if (extension == "bin" || extension == "gguf") return true;
  }
  return false;
}

AppInfo get_app_info(const std::filesystem::path& data_dir, System& system) {
  AppInfo info;
  info.version = APP_INFO_VERSION;
  info.data_dir = lossy_path_text(data_dir);
  info.settings_path = lossy_path_text(settings_path(data_dir));
  info.models_dir = lossy_path_text(models_dir(data_dir));
  info.log_path = lossy_path_text(log_file_path(data_dir).path);
  info.has_model = folder_has_model_file(models_dir(data_dir));
  info.platform = "windows";
  info.region = user_locale_name(system);
  // When the program's own path is unknown, an empty folder is passed on to
  // local_cleanup_unavailable. key_names is left empty.
  const std::optional<std::filesystem::path> program = executable_path();
  info.local_cleanup_unavailable =
      local_cleanup_unavailable(program ? program->parent_path() : std::filesystem::path());
  return info;
}

StatusReport get_status(const ModelEnvironment& environment) {
  Settings settings = default_settings();
  // A failed load keeps the defaults, so this function has no error path.
  if (auto loaded = load_settings(environment.data_dir)) settings = std::move(loaded->settings);

  std::optional<LanguageKind> model;
  // A running model is described by its multilingual flag. Only when nothing runs is the model
  // resolved from the settings, the profile and the shipped models folder.
  if (environment.running) {
    model = environment.running->multilingual ? LanguageKind::Multilingual : LanguageKind::EnglishOnly;
  } else {
    model = status_model_kind(resolve_model_with(settings, environment.data_dir, environment.profile(settings),
                                                 environment.shipped_models_dir));
  }
  StatusInput input;
  input.primary = language_code(settings.primary_language);
  // secondary stays unset when the settings have no second language.
  if (settings.secondary_language) input.secondary = std::string(language_code(*settings.secondary_language));
  input.hotkey = hotkey_display_name(settings.hotkey.vk, settings.hotkey.vk2);
  input.model = model;
  return build_status_report(input);
}

void add_shell_commands(CommandTable& table, ShellCommandServices services) {
  // The shared pointer is copied into every lambda, so the services outlive this call.
  const auto s = std::make_shared<ShellCommandServices>(std::move(services));
  using Kind = CommandKind;
  using Name = std::optional<std::string>;

  table.add(command<>("get_status", Kind::Sync, {},
                      [s] { return IpcOutcome(status_report_json(get_status(s->model_environment()))); }));
  table.add(command<>("get_settings", Kind::Sync, {},
                      [s] { return settings_answer(load_for_page(s->model_environment().data_dir)); }));
  table.add(command<Settings>("save_settings", Kind::Sync, {"settings"}, [s](Settings& settings) {
    return answer_with(s->apply_settings(settings), save_outcome_json);
  }));
  table.add(command<>("get_app_info", Kind::Sync, {}, [s] {
    return IpcOutcome(app_info_json(get_app_info(s->model_environment().data_dir, s->system)));
  }));
  table.add(command<>("restart_app", Kind::Sync, {}, [s] {
    s->restart_app();
    // The answer is null once restart_app has returned.
    return IpcOutcome(std::string(JSON_NULL));
  }));
  table.add(command<>("get_model_status", Kind::Sync, {},
                      [s] { return answer_with(get_model_status(s->model_environment()), model_status_json); }));
  // Name is optional, so a missing or null "primary" or "secondary" reaches list_models as none.
  table.add(command<Name, Name>("list_models", Kind::Sync, {"primary", "secondary"},
                                [s](const Name& primary, const Name& secondary) {
                                  return answer_with(list_models(s->model_environment(), primary, secondary),
                                                     [](const std::vector<ModelRow>& rows) { return model_rows_json(rows); });
                                }));
  table.add(command<Name, Name>("get_pair_advice", Kind::Sync, {"primary", "secondary"},
                                [s](const Name& primary, const Name& secondary) {
                                  return answer_with(get_pair_advice(s->model_environment(), primary, secondary),
                                                     pair_advice_json);
                                }));
  table.add(command<std::string>("select_model", Kind::Sync, {"id"}, [s](const std::string& id) {
    return answer_with(select_model(s->model_environment(), s->apply_settings, id), save_outcome_json);
  }));
  table.add(command<>("use_auto_model", Kind::Sync, {}, [s] {
    return answer_with(use_auto_model(s->model_environment(), s->apply_settings), save_outcome_json);
  }));
  table.add(command<std::string, std::optional<bool>>(
      "download_model", Kind::Sync, {"id", "select"}, [s](const std::string& id, const std::optional<bool>& select) {
        // A missing or null "select" counts as false.
        return as_null(download_model(s->model_environment(), s->events, s->download, id, select.value_or(false)));
      }));
  table.add(command<std::string>("remove_model", Kind::Sync, {"id"}, [s](const std::string& id) {
    return as_null(remove_model(s->model_environment(), id));
  }));
}

}  // namespace sprelo
