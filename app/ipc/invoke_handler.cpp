/*
 * Dispatches IPC calls from the web page to named command rows. invoke_handler looks up the call's
 * command in a shared CommandTable. Sync rows are answered on the calling thread and Async rows on
 * a spawned task. In both cases, answer runs the row's body with the arguments parsed into an
 * IpcArgs and calls the resolver exactly once, with success or failure.
 */
#include "app/ipc/invoke_handler.h"

#include <nlohmann/json.hpp>

#include "core/store/settings_json.h"

namespace sprelo {
namespace {

std::expected<JsonValue, std::string> parse_args_object(std::string_view args_json) {
  // Empty argument text counts as "{}". With duplicate keys the last one wins, so
  // {"on":true,"on":false} reads as false.
  std::expected<JsonValue, std::string> value = parse_json(args_json.empty() ? "{}" : args_json, DuplicateKeys::LastWins);
  // A parse error or a non-object is kept inside IpcArgs and reported on the first find, not at
  // construction.
  if (value && value->kind() != JsonValue::Kind::Object) return std::unexpected(invalid_type(*value, "a map"));
  return value;
}

// Answers the resolver once with the body's outcome; a body that throws is
// answered with its message rather than leaving the page's promise hanging.
void answer(const CommandRow& row, const IpcArgs& args, std::string_view window, const IpcResolver& resolve) {
  IpcOutcome outcome;
  try {
    outcome = row.body(args, window);
  } catch (const std::exception& error) {
    // Only std::exception is caught; the message names the command, as in "command verify_model
    // failed: ...".
    outcome = std::unexpected(std::format("command {} failed: {}", row.name, error.what()));
  }
  if (outcome) {
    resolve(true, std::move(*outcome));
  } else {
    resolve(false, std::move(outcome.error()));
  }
}

}  // namespace

std::string json_bool(bool value) { return value ? "true" : "false"; }

std::string json_string(std::string_view text) {
  // Quotes and escapes the text as a JSON string, replacing invalid UTF-8 instead of throwing.
  return nlohmann::ordered_json(std::string(text)).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

IpcOutcome as_null(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return std::string(JSON_NULL);
}

std::string unknown_command_text(std::string_view command) { return std::format("Command {} not found", command); }

IpcArgs::IpcArgs(std::string_view command, std::string_view args_json)
    : command_(command), object_(parse_args_object(args_json)) {}

std::expected<const JsonValue*, std::string> IpcArgs::find(std::string_view key) const {
  if (!object_) return std::unexpected(object_.error());
  return object_->find(key);
}

std::string IpcArgs::invalid(std::string_view key, std::string_view reason) const {
  return std::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

std::expected<Settings, std::string> IpcArgReader<Settings>::read(const JsonValue& value) {
  return settings_from_value(value);
}

void CommandTable::add(CommandRow row) {
  // The key is copied before the row is moved into the map. A second add with the same name
  // replaces the first row.
  std::string name = row.name;
  rows_.insert_or_assign(std::move(name), std::move(row));
}

const CommandRow* CommandTable::find(std::string_view name) const {
  const auto found = rows_.find(name);
  return found == rows_.end() ? nullptr : &found->second;
}

IpcHandler invoke_handler(std::shared_ptr<const CommandTable> table, TaskRuntime& tasks) {
  // The table is shared by pointer and lives as long as the handler; `tasks` is held by reference
  // and must outlive it.
  return [table = std::move(table), &tasks](IpcCall call, IpcResolver resolve) {
    const CommandRow* row = table->find(call.command);
    // An unknown command returns false without calling the resolver.
    if (row == nullptr) return false;
    if (row->kind == CommandKind::Sync) {
      answer(*row, IpcArgs(call.command, call.args_json), call.window, resolve);
    } else {
      // The task keeps its own copy of the table pointer, so `row` stays valid after the handler
      // returns; the call and the resolver are moved in, and the arguments are parsed on the task.
      tasks.spawn([table, row, call = std::move(call), resolve = std::move(resolve)] {
        answer(*row, IpcArgs(call.command, call.args_json), call.window, resolve);
      });
    }
    return true;
  };
}

}  // namespace sprelo
