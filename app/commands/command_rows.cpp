/*
 * Fills a CommandTable with the settings page's commands. Each row is built by
 * `command<Args...>(name, kind, argument names, body)`, with a lambda that captures what it needs
 * from CommandServices and turns a typed result into an IpcOutcome holding JSON text or an error
 * string. add_command_rows runs four builders in a fixed order, and CommandTable::add replaces an
 * earlier row of the same name, so on a name clash the later builder wins. The endpoint builder
 * runs twice, once per credential target. Lambdas keep references to the credential store and the
 * system, so both must outlive the table.
 */
#include "app/commands/command_rows.h"

#include <string_view>

#include "app/commands/flag_commands.h"
#include "app/commands/notices.h"
#include "app/commands/records.h"
#include "app/commands/samples.h"
#include "app/commands/self_test.h"
#include "app/commands/store_commands.h"
#include "app/voice_note.h"
#include "core/cleanup/dictionary.h"
#include "core/models/commands.h"
#include "core/models/json.h"
#include "core/text/path_text.h"
#include "winshell/endpoints.h"

namespace sprelo {

// The custom-words argument of save_dictionary, read as "dictionary.json" is.
template <>
struct IpcArgReader<Dictionary> {
  // Lets `command<Dictionary>` turn the "dict" argument into a Dictionary by handing the JSON
  // value straight to read_dictionary_value, whose error text becomes the argument's failure.
  static std::expected<Dictionary, std::string> read(const JsonValue& value) { return read_dictionary_value(value); }
};

namespace {

// SYNC rows are answered on the calling thread inside the handler; ASYNC rows run on a task that
// the task runtime spawns (see invoke_handler).
constexpr auto SYNC = CommandKind::Sync;
constexpr auto ASYNC = CommandKind::Async;

// The answer of commands that only report success: the JSON literal null.
IpcOutcome null_answer() { return std::string(JSON_NULL); }

// A body's value as JSON through `to_json`, or its error text.
template <class T, class ToJson>
IpcOutcome as_json(const std::expected<T, std::string>& value, ToJson to_json) {
  // An error passes through unchanged; `to_json` runs only on a value.
  if (!value) return std::unexpected(value.error());
  return to_json(*value);
}

void add_store_log_and_flag_rows(CommandTable& table, const CommandServices& services) {
  // Copied once, so every lambda below holds its own path by value rather than reaching back into
  // `services`.
  const std::filesystem::path data_dir = services.data_dir;
  // get_history never fails, so its list is wrapped straight into a successful outcome.
  table.add(command("get_history", SYNC, {}, [data_dir] { return IpcOutcome(history_json(get_history(data_dir))); }));
  table.add(command("wipe_history", SYNC, {}, [data_dir] { return as_null(wipe_history(data_dir)); }));
  table.add(command("get_dictionary", SYNC, {}, [data_dir] { return as_json(get_dictionary(data_dir), dictionary_json); }));
  table.add(command<Dictionary>("save_dictionary", SYNC, {"dict"}, [data_dir](const Dictionary& dictionary) {
    return as_null(save_dictionary(data_dir, dictionary));
  }));
  table.add(command("open_log", SYNC, {}, [data_dir, &system = services.system] { return as_null(open_log(data_dir, system)); }));
  table.add(command("clear_log", SYNC, {}, [data_dir] { return as_null(clear_log(data_dir)); }));
  table.add(command("get_third_party_notices", SYNC, {}, [] { return IpcOutcome(json_string(third_party_notices())); }));
  // The environment function is copied into the row and called on each invocation, so every verify
  // sees the machine's folders as they are then.
  table.add(command<std::string>("verify_model", ASYNC, {"id"}, [environment = services.model_environment](const std::string& id) {
    return as_json(verify_model(environment(), id), integrity_report_json);
  }));

  // The three arm commands store the flag and answer null; they have no failure path.
  table.add(command<bool>("arm_self_test", SYNC, {"on"}, [](bool on) { arm_self_test(on); return null_answer(); }));
  table.add(command<bool>("arm_try_it", SYNC, {"on"}, [](bool on) { arm_try_it(on); return null_answer(); }));
  table.add(command<bool>("arm_hotkey_test", SYNC, {"on"}, [](bool on) { arm_hotkey_test(on); return null_answer(); }));
  // The live flag is read through the supplied function on every call, not captured as a value.
  table.add(command("is_hotkey_live", SYNC, {}, [live = services.hotkey_live] { return IpcOutcome(json_bool(live())); }));
  table.add(command<std::uint32_t, bool>("page_key_edge", SYNC, {"vk", "down"}, [](std::uint32_t vk, bool down) {
    page_key_edge(vk, down);
    return null_answer();
  }));
  // A fixed answer on Windows: applies false with every permission granted.
  table.add(command("get_mac_permissions", SYNC, {}, [] { return IpcOutcome(mac_permissions_json(WINDOWS_PERMISSIONS)); }));
  // Both arguments are parsed and ignored; every call fails with MAC_ONLY.
  table.add(command<std::string, bool>("request_mac_permission", SYNC, {"kind", "pane"}, [](const std::string&, bool) {
    return IpcOutcome(std::unexpected(std::string(MAC_ONLY)));
  }));
}

// The same four commands for each endpoint: show, store, remove and test.
void add_endpoint_rows(CommandTable& table, CredentialStore& store, std::string_view suffix,
                       std::string_view target) {
  // Owned copies, because the string_view arguments need not outlive this call while the lambdas
  // do; each lambda captures these strings by value.
  const std::string name(suffix);
  const std::string credential(target);
  // The suffix forms the names: "" gives "get_byo", and "_stt" gives "get_byo_stt".
  table.add(command("get_byo" + name, SYNC, {}, [&store, credential] {
    return IpcOutcome(endpoint_view_json(load_endpoint_view(store, credential)));
  }));
  table.add(command<std::string, std::string, std::string, bool>(
      "save_byo" + name, SYNC, {"baseUrl", "model", "key", "clearKey"},
      [&store, credential](const std::string& base_url, const std::string& model, const std::string& key, bool clear_key) {
        // A successful save answers with the endpoint's view as stored, so the page can refresh
        // from the reply.
        return as_json(store_endpoint(store, credential, base_url, model, key, clear_key), endpoint_view_json);
      }));
  table.add(command("clear_byo" + name, SYNC, {}, [&store, credential] {
    return as_json(delete_endpoint(store, credential), endpoint_view_json);
  }));
  // Runs as a task, and the probe's result, whatever it reports, is wrapped as a successful
  // outcome, so a failed probe still resolves the call with JSON.
  table.add(command("test_byo" + name, ASYNC, {}, [&store, credential] {
    return IpcOutcome(endpoint_test_result_json(probe_stored_endpoint(store, credential)));
  }));
}

void add_self_test_sample_and_voice_note_rows(CommandTable& table, const CommandServices& services) {
  table.add(command("self_test_sentences", SYNC, {}, [] { return IpcOutcome(self_test_sentences_json(self_test_sentences())); }));
  table.add(command<std::string, std::string>("self_test_score", SYNC, {"expected", "heard"},
                                              [](const std::string& expected, const std::string& heard) {
                                                return as_json(self_test_score(expected, heard), self_test_score_json);
                                              }));
  table.add(command("sample_texts", SYNC, {}, [] { return IpcOutcome(sample_texts_json(sample_clips())); }));
  table.add(command<std::string>("sample_clip", SYNC, {"code"}, [](const std::string& code) {
    // The data URL is sent back as a quoted JSON string.
    return as_json(sample_clip_wav(code), [](const std::string& url) { return json_string(url); });
  }));
  // ASYNC because the decode blocks while it loads a model and transcribes.
  table.add(command<std::string>("sample_decode", ASYNC, {"code"}, [environment = services.model_environment](const std::string& code) {
    return as_json(decode_sample_clip(environment(), code), sample_decode_result_json);
  }));
  table.add(command<std::string, std::uint8_t>("voice_note_write", ASYNC, {"path", "slot"},
                                                [](const std::string& path, std::uint8_t slot) {
                                                  // The page's path text is converted with
                                                  // path_from_text before the voice note is
                                                  // transcribed into `slot`.
                                                  return as_json(transcribe_voice_note(path_from_text(path), slot),
                                                                 voice_note_result_json);
                                                }));
}

}  // namespace

// The plain endpoint rows use the cleanup credential target and the "_stt" rows use the
// speech-to-text target, both over the same credential store.
void add_command_rows(CommandTable& table, const CommandServices& services) {
  add_store_log_and_flag_rows(table, services);
  add_endpoint_rows(table, services.credentials, "", CLEANUP_ENDPOINT_TARGET);
  add_endpoint_rows(table, services.credentials, "_stt", STT_ENDPOINT_TARGET);
  add_self_test_sample_and_voice_note_rows(table, services);
}

}  // namespace sprelo
