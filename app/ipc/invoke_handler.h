#pragma once
// The one entry through which the pages' command calls reach the program: a
// table of commands by name, each decoding its arguments by name from the
// page's JSON object and answering with a JSON value or an error text. Sync
// commands run on the thread that delivered the call (the main thread); async
// ones run as tasks on the task runtime. Every area adds its own rows:
//
//   table.add(command<std::string>("remove_model", CommandKind::Sync, {"id"},
//                                  [&](const std::string& id) { return as_null(remove(id)); }));

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <format>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/ipc/task_runtime.h"
#include "core/store/settings.h"
#include "core/text/strict_json.h"
#include "winshell/web_shell.h"

namespace sprelo {

// What a command's body gives: the compact JSON text of its value, or an
// error text that the page receives as a string.
using IpcOutcome = std::expected<std::string, std::string>;

inline constexpr std::string_view JSON_NULL = "null";

// The compact JSON forms of the plain answers.
std::string json_bool(bool value);
std::string json_string(std::string_view text);  // text that is not valid UTF-8 is replaced

// A body that answers nothing: null, or its error text.
IpcOutcome as_null(const std::expected<void, std::string>& done);

// The page's argument object of one call.
class IpcArgs {
 public:
  // An empty text counts as an object without keys; a text that is not one
  // JSON object leaves every key unreadable with the reader's fault.
  IpcArgs(std::string_view command, std::string_view args_json);

  std::string_view command() const { return command_; }

  // The value under `key`; none for a missing key. Fails with the fault of an
  // argument text that is not a JSON object.
  std::expected<const JsonValue*, std::string> find(std::string_view key) const;

  // "invalid args `{key}` for command `{command}`: {reason}".
  std::string invalid(std::string_view key, std::string_view reason) const;

 private:
  std::string command_;
  std::expected<JsonValue, std::string> object_;
};

// How one argument type is read from its JSON value; the fault text is the
// JSON reader's description of a mismatch. Areas whose commands take a record
// of their own add a specialisation beside the record's JSON form.
template <class T>
struct IpcArgReader;

template <>
struct IpcArgReader<std::string> {
  static std::expected<std::string, std::string> read(const JsonValue& value) { return read_json_string(value); }
};
template <>
struct IpcArgReader<bool> {
  static std::expected<bool, std::string> read(const JsonValue& value) { return read_json_bool(value); }
};
template <>
struct IpcArgReader<std::uint32_t> {
  static std::expected<std::uint32_t, std::string> read(const JsonValue& value) {
    return read_json_integer<std::uint32_t>(value);
  }
};
template <>
struct IpcArgReader<std::uint8_t> {
  static std::expected<std::uint8_t, std::string> read(const JsonValue& value) {
    return read_json_integer<std::uint8_t>(value);
  }
};
template <>
struct IpcArgReader<Settings> {
  static std::expected<Settings, std::string> read(const JsonValue& value);
};

namespace ipc_detail {
template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {
  using Inner = T;
};
}  // namespace ipc_detail

// The argument `key` as T. A std::optional<T> is an optional argument: a
// missing key and a JSON null are none. A missing required key fails with the
// reason "command {command} missing required key {key}".
template <class T>
std::expected<T, std::string> read_arg(const IpcArgs& args, std::string_view key) {
  const std::expected<const JsonValue*, std::string> found = args.find(key);
  if (!found) return std::unexpected(args.invalid(key, found.error()));
  const JsonValue* value = *found;
  if constexpr (ipc_detail::Optional<T>::value) {
    if (value == nullptr || value->kind() == JsonValue::Kind::Null) return T{};
    auto read = IpcArgReader<typename ipc_detail::Optional<T>::Inner>::read(*value);
    if (!read) return std::unexpected(args.invalid(key, read.error()));
    return T{std::move(*read)};
  } else {
    if (value == nullptr) {
      return std::unexpected(
          args.invalid(key, std::format("command {} missing required key {}", args.command(), key)));
    }
    auto read = IpcArgReader<T>::read(*value);
    if (!read) return std::unexpected(args.invalid(key, read.error()));
    return std::move(*read);
  }
}

// Sync: runs on the thread that delivered the call. Async: runs as a task.
enum class CommandKind : std::uint8_t { Sync, Async };

// A command's body as the table holds it: the call's arguments and the label
// of the calling window in, the answer out.
using CommandBody = std::function<IpcOutcome(const IpcArgs& args, std::string_view window)>;

struct CommandRow {
  std::string name;
  CommandKind kind = CommandKind::Sync;
  CommandBody body;
};

namespace ipc_detail {
template <class... Ts, std::size_t... I>
std::expected<std::tuple<Ts...>, std::string> read_args(const IpcArgs& args,
                                                        const std::array<std::string_view, sizeof...(Ts)>& keys,
                                                        std::index_sequence<I...>) {
  std::tuple<std::optional<Ts>...> values;
  std::optional<std::string> fault;
  // In table order; the first failing argument ends the reading.
  (([&] {
     if (fault) return;
     auto read = read_arg<Ts>(args, keys[I]);
     if (read) {
       std::get<I>(values).emplace(std::move(*read));
     } else {
       fault = std::move(read.error());
     }
   }()),
   ...);
  if (fault) return std::unexpected(std::move(*fault));
  return std::tuple<Ts...>{std::move(*std::get<I>(values))...};
}
}  // namespace ipc_detail

// A row whose body takes its arguments decoded, in the order of `keys`:
// body(Ts...) or body(window, Ts...), giving an IpcOutcome. The body does not
// run when an argument fails; the answer is then the argument's fault.
template <class... Ts, class Body>
CommandRow command(std::string name, CommandKind kind, std::array<std::string_view, sizeof...(Ts)> keys, Body body) {
  CommandBody decoded = [keys, body = std::move(body)](const IpcArgs& args, std::string_view window) -> IpcOutcome {
    auto values = ipc_detail::read_args<Ts...>(args, keys, std::index_sequence_for<Ts...>{});
    if (!values) return std::unexpected(std::move(values.error()));
    return std::apply(
        [&](Ts&... decoded_values) -> IpcOutcome {
          if constexpr (std::is_invocable_v<const Body&, std::string_view, Ts&...>) {
            return body(window, decoded_values...);
          } else {
            return body(decoded_values...);
          }
        },
        *values);
  };
  return CommandRow{std::move(name), kind, std::move(decoded)};
}

// The program's commands by name.
class CommandTable {
 public:
  // Adds a row; a second row of the same name replaces the first.
  void add(CommandRow row);
  // The row named exactly `name`, or nullptr.
  const CommandRow* find(std::string_view name) const;

 private:
  std::map<std::string, CommandRow, std::less<>> rows_;
};

// The shell's rejection of a call whose name the handler did not know:
// "Command {} not found".
std::string unknown_command_text(std::string_view command);

// The shell's command handler over the table: an unknown name gives false and
// drops the call; a known one gives true and answers the resolver exactly
// once, at once for a sync command, from a task of `tasks` for an async one.
// The task runtime must outlive every call.
IpcHandler invoke_handler(std::shared_ptr<const CommandTable> table, TaskRuntime& tasks);

}  // namespace sprelo
