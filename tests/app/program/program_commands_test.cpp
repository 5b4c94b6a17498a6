/*
 * Builds a CommandTable through add_program_commands with every dependency it takes, then checks
 * that each name the settings window may call is registered. The dependencies are scripted or
 * in-memory objects and trivial lambdas, because only registration is checked and no command is
 * ever invoked. PROGRAM_COMMANDS is the one list of names, so a command the window calls that the
 * table lacks fails here.
 */
#include "app/program/program_commands.h"

#include <gtest/gtest.h>

#include <string_view>

#include "app/settings/apply_settings.h"
#include "app/shell/app_slots.h"
#include "tests/support/files.h"
#include "winshell/standin/memory_credential_store.h"
#include "winshell/standin/recording_web_shell.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/standin/scripted_store_rating.h"
#include "winshell/standin/scripted_system.h"

namespace sprelo {
namespace {

// Every command the settings window may call.
constexpr std::string_view PROGRAM_COMMANDS[] = {
    "get_status", "get_settings", "save_settings", "get_app_info", "restart_app", "get_model_status", "list_models",
    "get_pair_advice", "select_model", "use_auto_model", "download_model", "remove_model", "verify_model",
    "get_history", "wipe_history", "get_dictionary", "save_dictionary", "open_log", "clear_log",
    "get_third_party_notices", "arm_try_it", "arm_hotkey_test", "arm_self_test", "is_hotkey_live", "page_key_edge",
    "get_mac_permissions", "request_mac_permission", "get_byo", "get_byo_stt", "save_byo", "save_byo_stt",
    "clear_byo", "clear_byo_stt", "test_byo", "test_byo_stt", "self_test_sentences", "self_test_score",
    "sample_texts", "sample_clip", "sample_decode", "voice_note_write", "open_manual", "maybe_ask_rating",
    "open_rating_page",
};

TEST(ProgramCommands, TheTableHoldsEveryCommandOfTheSettingsWindow) {
  // The data directory is a fresh temporary one, so nothing left by another run can affect the
  // table.
  const testing::TempDir home;
  ScriptedSystem system;
  ScriptedDialogs dialogs;
  AppSlots slots;
  MemoryCredentialStore credentials;
  ScriptedStoreRating store;
  RecordingWebShell shell;
  // The applier is built from the same home, dialogs, system and slots, and reaches the table only
  // through as_seam().
  SettingsApplier applier({home.path(), dialogs, system, slots, nullptr, nullptr});

  CommandTable table;
  // Restarting, asset lookups and the hotkey check are answered with a no-op and with false, since
  // none of them runs while commands are only being added.
  add_program_commands(table, {.data_dir = home.path(),
                               .model_environment = current_model_environment,
                               .system = system,
                               .credentials = credentials,
                               .apply_settings = applier.as_seam(),
                               .restart_app = [] {},
                               .shell = shell,
                               .asset_exists = [](std::string_view) { return false; },
                               .store = store,
                               .hotkey_live = [] { return false; }});
  // Streaming the name makes a failure say which command is missing, and EXPECT keeps the loop
  // going so every missing name is reported.
  for (const std::string_view name : PROGRAM_COMMANDS) EXPECT_NE(table.find(name), nullptr) << name;
}

}  // namespace
}  // namespace sprelo
