#include "app/settings/apply_settings.h"

#include <optional>
#include <utility>

#include "core/i18n/strings.h"
#include "core/models/resolution.h"
#include "core/store/history.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "core/text/languages.h"
#include "core/text/path_text.h"

namespace sprelo {
namespace {

// How a model setting is named in the restart question.
std::string model_choice_text(const std::optional<std::string>& model) {
  return model ? *model : std::string("the automatic choice");
}

std::string restart_question(const Settings& stored, const Settings& wanted) {
  if (wanted.model != stored.model) {
    return translate_with(
        "dialog.restart.model",
        "Sprelo is still using {from} and will keep using it until it restarts.\n\n"
        "The speech model is loaded once, when Sprelo starts, so switching to {to} cannot take effect while it is "
        "running.\n\nRestart now and use {to}?\nChoose No to keep using {from}. Your other changes are saved either way.",
        {{"from", model_choice_text(stored.model)}, {"to", model_choice_text(wanted.model)}});
  }
  return translate("dialog.restart.threads",
                   "Sprelo is still using the thread count it started with.\n\n"
                   "Worker threads are set when the speech model is loaded, so the new count cannot take effect while "
                   "Sprelo is running.\n\nRestart now to apply it?\n"
                   "Choose No to keep the current setting. Your other changes are saved either way.");
}

bool restart_values_differ(const Settings& settings, const std::optional<std::string>& model,
                           const std::optional<std::int32_t>& stt_threads) {
  return settings.model != model || settings.stt_threads != stt_threads;
}

// The sentence for languages that the loaded English-only model cannot serve.
std::optional<std::string> english_only_warning(const Settings& settings, const std::filesystem::path& data_dir,
                                                const LoadedModelInfo& loaded) {
  if (!has_non_english_language(settings) || loaded_model_multilingual()) return std::nullopt;
  const std::string name = loaded.file_name.value_or("the loaded model");
  std::optional<std::string> next;
  if (const std::optional<std::filesystem::path> file = resolve_model_to_load(settings, data_dir);
      file && file->has_filename()) {
    next = lossy_path_text(file->filename());
  }
  if (!next || *next == name) {
    return translate_with("model.english_only_install",
                          "{name} is English-only, so the languages you selected will be mistranscribed. "
                          "Install a multilingual model to dictate in them.",
                          {{"name", name}});
  }
  return translate_with(
      "model.english_only_restart",
      "{name} is English-only, so the languages you selected will be mistranscribed. Restart Sprelo to load {next}.",
      {{"name", name}, {"next", *next}});
}

// The record to write: the caller's, with the two values the runtime measures
// (cpu_benchmark_ms, gpu_backend) as "settings.json" holds them now, so that
// a record read before a measurement never erases it. Without a readable file
// the caller's own values are written.
std::expected<Settings, EngineError> with_measurements(Settings settings,
                                                       const std::expected<std::optional<Settings>, EngineError>& on_disk) {
  if (on_disk && *on_disk) {
    settings.cpu_benchmark_ms = (*on_disk)->cpu_benchmark_ms;
    settings.gpu_backend = (*on_disk)->gpu_backend;
  }
  return settings;
}

// Marks a question as open for as long as it lives.
class QuestionOpen {
 public:
  explicit QuestionOpen(std::atomic<bool>& asking) : asking_(asking) {}
  ~QuestionOpen() { asking_ = false; }
  QuestionOpen(const QuestionOpen&) = delete;
  QuestionOpen& operator=(const QuestionOpen&) = delete;

  // Opens the question; false when another one is open already.
  static bool open(std::atomic<bool>& asking) {
    bool closed = false;
    return asking.compare_exchange_strong(closed, true);
  }

 private:
  std::atomic<bool>& asking_;
};

}  // namespace

std::expected<bool, std::string> SettingsApplier::ask_holding_changes(std::string_view caption, std::string_view text,
                                                                      Dialogs::Icon icon) {
  if (!QuestionOpen::open(asking_)) return std::unexpected(std::string(SETTINGS_BUSY));
  const QuestionOpen open(asking_);
  return services_.dialogs.ask_yes_no(caption, text, icon);
}

std::expected<SaveOutcome, std::string> SettingsApplier::apply_settings(Settings settings) {
  if (asking_) return std::unexpected(std::string(SETTINGS_BUSY));
  // A record is answered against the engine's choice as it stands, and
  // written only while that still stands, under the settings writers' lock
  // that the runtime reads and publishes its choice under: a choice published
  // in between is answered anew.
  for (;;) {
    Settings record = settings;
    const std::optional<EngineModelChoice> engine = engine_model_choice();
    std::expected<std::optional<SaveOutcome>, std::string> saved = answer_and_write(record, engine);
    if (!saved) return std::unexpected(saved.error());
    if (*saved) return apply_live(record, **saved);
  }
}

std::expected<std::optional<SaveOutcome>, std::string> SettingsApplier::answer_and_write(
    Settings& settings, const std::optional<EngineModelChoice>& engine) {
  SaveOutcome outcome;

  // The stored record is what the question compares with; an unreadable
  // file simply means there is nothing to compare.
  std::optional<Settings> stored;
  if (auto loaded = load_settings(services_.data_dir)) stored = std::move(loaded->settings);

  // An engine that is loading its model, or failed to, goes on with the model
  // it chose, so it asks as one whose model runs. One that never chose has
  // no model to keep: whatever is saved waits for a restart.
  if (stored && engine && !engine->unread && restart_values_differ(settings, stored->model, stored->stt_threads)) {
    const std::string caption = translate("dialog.restart.title", "Sprelo needs to restart");
    const std::string question = restart_question(*stored, settings);
    const std::expected<bool, std::string> yes = ask_holding_changes(caption, question, Dialogs::Icon::Question);
    if (!yes) return std::unexpected(yes.error());
    if (*yes) {
      outcome.restart_requested = true;
    } else {
      settings.model = stored->model;
      settings.stt_threads = stored->stt_threads;
    }
  }

  outcome.needs_restart =
      engine && (engine->unread || restart_values_differ(settings, engine->model, engine->stt_threads));
  if (const std::optional<LoadedModelInfo> running = loaded_model_info()) {
    outcome.warning = english_only_warning(settings, services_.data_dir, *running);
  }

  // Switched off, the history's saved dictations go at once, whether or not
  // an engine runs to see the change.
  if (!settings.history_enabled && (!stored || stored->history_enabled)) {
    HistoryStore history = open_history(services_.data_dir, false);
    if (auto wiped = clear_history(history); !wiped) return std::unexpected(fmt_engine_error(wiped.error()));
  }
  bool choice_moved = false;
  auto written = update_settings(services_.data_dir, [&](const auto& on_disk) -> std::expected<Settings, EngineError> {
    if (engine_model_choice() != engine) {
      choice_moved = true;
      return std::unexpected(EngineError::settings("the engine chose its model meanwhile"));
    }
    return with_measurements(settings, on_disk);
  });
  if (choice_moved) return std::nullopt;
  if (!written) return std::unexpected(fmt_engine_error(written.error()));
  return outcome;
}

SaveOutcome SettingsApplier::apply_live(const Settings& settings, SaveOutcome outcome) {
  set_ui_language(settings.ui_language, preferred_ui_languages(services_.system));
  std::optional<std::string> secondary;
  if (settings.secondary_language) secondary = std::string(language_code(*settings.secondary_language));
  set_session_languages(std::string(language_code(settings.primary_language)), std::move(secondary));
  if (services_.set_overlay_options) services_.set_overlay_options(settings.pill.shows, pill_scale_percent(settings.pill));
  if (WebShell* app = services_.slots.app(); app != nullptr && services_.refresh_tray) services_.refresh_tray(*app);
  // Posted either way: a runtime still starting takes the change once its window is up.
  post_to_runtime(MSG_SETTINGS_CHANGED);
  if (runtime_window_installed()) {
    outcome.applied_live = !outcome.needs_restart;
  } else {
    // A runtime still waiting for its first model reads the new settings.
    signal_model_ready();
    outcome.applied_live = false;
  }
  return outcome;
}

ApplySettings SettingsApplier::as_seam() {
  return [this](const Settings& settings) { return apply_settings(settings); };
}

}  // namespace sprelo
