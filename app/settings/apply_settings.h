#pragma once
// The one road by which a changed settings record becomes the program's
// configuration: it writes "settings.json", applies at once what can change
// while the program runs, asks whether to restart when the speech model or
// its thread count changed (the engine loads both once, with the values it
// read as it began to load), and tells the caller what was achieved. Callers
// hand over a whole record; only the two values the runtime measures are kept
// as the file holds them. Switching the history off deletes its saved
// dictations before the record is written. It runs on the main thread and
// blocks it while a question is on screen; a change asked for meanwhile is
// refused, so that the outer change never overwrites it.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/shell/app_slots.h"
#include "core/models/apply_settings.h"
#include "core/store/runtime_services.h"
#include "core/store/settings.h"
#include "winshell/dialogs.h"
#include "winshell/system.h"
#include "winshell/web_shell.h"

namespace sprelo {

// The answer to a change asked for while another change's question is open.
inline constexpr std::string_view SETTINGS_BUSY =
    "settings: not saved, another settings change is waiting for an answer; answer it first";

// What applying reaches besides the settings file and the runtime's shared
// values. Everything is the caller's and outlives the applier.
struct SettingsApplyServices {
  std::filesystem::path data_dir;
  Dialogs& dialogs;
  System& system;    // the user's preferred interface languages
  AppSlots& slots;   // the tray is refreshed only once set-up has kept the application
  std::function<void(PillShows shows, std::int32_t scale_percent)> set_overlay_options;
  std::function<void(WebShell& app)> refresh_tray;
};

class SettingsApplier {
 public:
  explicit SettingsApplier(SettingsApplyServices services) : services_(std::move(services)) {}

  // Saves and applies the record. Fails with the write's display text
  // ("settings: ..."), the history's wipe's ("history: wipe: ...", nothing
  // written), or SETTINGS_BUSY while another change's question is open;
  // either way nothing of the live steps runs.
  std::expected<SaveOutcome, std::string> apply_settings(Settings settings);

  // Asks a yes/no question that belongs to a settings change (such as the
  // tray's history question) with every other change held off until it is
  // answered. Fails with SETTINGS_BUSY, asking nothing, while another
  // change's question is open.
  std::expected<bool, std::string> ask_holding_changes(std::string_view caption, std::string_view text,
                                                       Dialogs::Icon icon);

  // apply_settings as the seam the model commands and the tray call.
  ApplySettings as_seam();

 private:
  // Answers the record against the engine's choice (asking the restart
  // question where one is owed, which may put the stored model back into
  // `settings`) and writes it. None, with nothing written, when the engine
  // published another choice before the write.
  std::expected<std::optional<SaveOutcome>, std::string> answer_and_write(
      Settings& settings, const std::optional<EngineModelChoice>& engine);
  // The steps that follow a written record, and the outcome they complete.
  SaveOutcome apply_live(const Settings& settings, SaveOutcome outcome);

  SettingsApplyServices services_;
  std::atomic<bool> asking_{false};
};

}  // namespace sprelo
