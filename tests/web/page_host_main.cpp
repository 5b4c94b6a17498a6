// The whole program's pages on 127.0.0.1 for the page tests (and for looking
// at them in a browser): serves the embedded pages with the program's full
// command table over the data directory given, and runs the program's tray
// and runtime thread, with the real speech engine, on stand-ins for Windows:
// a runtime loop whose clock follows the real one, a desktop whose window in
// front is the settings window unless told otherwise, an in-memory clipboard,
// credential store and keyboard hook, message boxes answered from the input
// (No unless told), and a microphone that hears a WAV file or silence. It
// starts as the program does, so the native side speaks the interface
// language of the settings file from the first page on.
//
//   page_host DATA_DIR [--wav PATH] [--model PATH] [--model-host ORIGIN] [--catalog-file ID=PATH]
//
//   DATA_DIR              the program's data directory; the few lines the process
//                         logs for itself (the start-up moments) go there too when
//                         it is named "Sprelo", else under DATA_DIR/Sprelo
//   --wav PATH            the microphone plays this 16-bit PCM WAV file from its
//                         start at each recording, then silence (default: silence)
//   --model PATH          when DATA_DIR has no "settings.json" yet, writes the
//                         defaults with this speech model pinned, the machine
//                         measured and two threads, so the runtime starts at once
//                         (otherwise it waits for a first model, as on a first run)
//   --model-host ORIGIN   model downloads fetch from ORIGIN ("http://127.0.0.1:port")
//                         instead of the public model host
//   --catalog-file ID=PATH as the input line "serve ID PATH" before anything else
//
// Lines on the standard output:
//   origin {url}           once serving; every other line may come after it
//   call {command}         each call the handler takes, the name with backslashes
//                          and control characters escaped ("\\", "\n", "\x1b")
//   stream                 each page that opens its event stream
//   event {name} {json}    each event sent to the pages
//   log {message}          each line added to the diagnostic log, without its time
//   live                   the hotkey is live (the hook is in place)
//   ended {reason}         dictation will not run in this process
//   pill listening {badge}[ {detail}][ amber] | pill notice {text} | pill hidden
//   delivered {text}       text pasted or typed into the window in front
//   question {caption}: {text} | message {caption}: {text}   message boxes
//   restart                the pages asked to restart the program
//   will answer yes|no     the answer to "answer", kept for the next question
//   served {id} | not served {id}: {why}   the answer to "serve"
// Lines on the standard input:
//   emit {event} {json}    sends the event to the pages
//   press [shift]          the hotkey goes down (Shift held until the release)
//   release                the hotkey goes up
//   key {vk} down|up       a desktop key event, as the keyboard hook sees it
//   front own|other        the settings window, or another program's window, in front
//   answer yes|no          the answer to the next question
//   tray {id}              the user chooses the tray menu entry
//   serve {id} {path}      a download of the catalog model {id} is checked against
//                          this file's size and SHA-256 instead of the catalog's, so
//                          a loopback model host can serve it; the models list still
//                          measures the file against the catalog's size
// The host ends when the input ends. Log lines come from the file, read every
// 20 ms, so they may follow other lines about the same moment.
//
// Without --model the runtime waits for a first model, as on a first run.
// Serving the small test model under a catalog id that Auto tries here (the
// recommended one) lets its download end that wait and the runtime load it,
// Auto finding the file by its name; the models list then calls the file not
// fully downloaded, its size not being the catalog's, and selecting it fails.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <expected>
#include <filesystem>
#include <format>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "app/commands/command_rows.h"
#include "app/commands/flag_commands.h"
#include "app/ipc/invoke_handler.h"
#include "app/ipc/shell_commands.h"
#include "app/ipc/task_runtime.h"
#include "app/rating/rating_commands.h"
#include "app/runtime/runtime.h"
#include "app/runtime/runtime_thread.h"
#include "app/settings/apply_settings.h"
#include "app/shell/app_slots.h"
#include "app/shell/setup.h"
#include "app/shell/startup.h"
#include "app/tray/tray.h"
#include "app/web/app_config.h"
#include "app/web/serving.h"
#include "app/windows/window_commands.h"
#include "core/models/catalog.h"
#include "core/models/commands.h"
#include "core/models/download_worker.h"
#include "core/models/environment.h"
#include "core/models/sha256.h"
#include "core/speech/file_audio_host.h"
#include "core/store/diagnostic_log.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "core/store/unix_time.h"
#include "tests/web/page_host_parts.h"
#include "winshell/secure_field.h"
#include "winshell/standin/key_state.h"
#include "winshell/standin/keyboard_hook.h"
#include "winshell/standin/memory_clipboard.h"
#include "winshell/standin/memory_credential_store.h"
#include "winshell/standin/page_host.h"
#include "winshell/standin/pixel_canvas.h"
#include "winshell/standin/recording_web_shell.h"
#include "winshell/standin/scripted_store_rating.h"
#include "winshell/standin/scripted_system.h"
#include "winshell/standin/standin_event_loop.h"
#include "winshell/text_delivery.h"

namespace sprelo::page_host {
namespace {

constexpr std::string_view USAGE =
    "usage: page_host DATA_DIR [--wav PATH] [--model PATH] [--model-host ORIGIN] [--catalog-file ID=PATH]";

struct Options {
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> wav;
  std::optional<std::filesystem::path> model;
  std::optional<std::string> model_host;
  std::optional<std::pair<std::string, std::filesystem::path>> catalog_file;
};

std::expected<Options, std::string> read_options(int argc, char** argv) {
  Options options;
  bool have_dir = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with("--")) {
      if (have_dir) return std::unexpected(std::format("a second data directory: {}", arg));
      options.data_dir = arg;
      have_dir = true;
      continue;
    }
    if (i + 1 == argc) return std::unexpected(std::format("{} needs a value", arg));
    const std::string value = argv[++i];
    if (arg == "--wav") {
      options.wav = value;
    } else if (arg == "--model") {
      options.model = std::filesystem::absolute(value);
    } else if (arg == "--model-host") {
      options.model_host = value;
    } else if (arg == "--catalog-file") {
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos) return std::unexpected("--catalog-file takes ID=PATH");
      options.catalog_file = {value.substr(0, equals), value.substr(equals + 1)};
    } else {
      return std::unexpected(std::format("unknown option {}", arg));
    }
  }
  if (!have_dir) return std::unexpected("no data directory");
  return options;
}

// The catalog models whose downloads are checked against a test's file
// instead of the catalog's size and digest. Their texts last as long as the
// program, as the catalog's do, since a download thread may outlive the host.
class ServedFiles {
 public:
  static ServedFiles& of_this_process() {
    static ServedFiles files;
    return files;
  }

  // From now on a download of the catalog model `id` is checked against the
  // file's size and SHA-256.
  std::expected<void, std::string> serve(const std::string& id, const std::filesystem::path& file) {
    const CatalogEntry* entry = catalog_entry(id);
    if (entry == nullptr) return std::unexpected(std::format("no catalog model {}", id));
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    if (error) return std::unexpected(std::format("{}: {}", file.string(), error.message()));
    auto digest = sha256_file(file);
    if (!digest) return std::unexpected(std::format("{}: {}", file.string(), digest.error().message()));
    std::lock_guard lock(mutex_);
    CatalogEntry served = *entry;
    served.sha256 = digests_.emplace_back(std::move(*digest));
    served.bytes = bytes;
    entries_.insert_or_assign(id, served);
    return {};
  }

  // The entry a download of `id` is checked against, when a test serves it.
  std::optional<CatalogEntry> entry(std::string_view id) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> digests_;  // never shrinks: entries point into it
  std::map<std::string, CatalogEntry, std::less<>> entries_;
};

// Settings with the model pinned and the machine's measurement in place, for
// a data directory that has none yet.
std::expected<void, std::string> pin_model(const std::filesystem::path& data_dir, const std::filesystem::path& model) {
  if (std::filesystem::exists(data_dir / "settings.json")) return {};
  Settings settings = default_settings();
  settings.model = model.string();
  settings.cpu_benchmark_ms = 1000;
  settings.stt_threads = 2;
  if (auto written = write_settings(settings, data_dir); !written) {
    return std::unexpected(fmt_engine_error(written.error()));
  }
  return {};
}

// The program's shell as the pages see it: events go to the page host's
// streams (and to the output), everything else to the recording shell, whose
// task queue is the main thread.
class PageShell final : public WebShell {
 public:
  PageShell(RecordingWebShell& inner, PageHost& pages) : inner_(inner), pages_(pages) {}

  bool emit(std::string_view event, std::string_view json_payload) override {
    say(std::format("event {} {}", event, json_payload));
    return pages_.emit(event, json_payload);
  }
  void run_on_main_thread(std::function<void()> task) override { inner_.run_on_main_thread(std::move(task)); }
  void exit(int code) override { inner_.exit(code); }
  bool has_window(std::string_view label) override { return inner_.has_window(label); }
  bool build_window(const WindowSpec& spec) override { return inner_.build_window(spec); }
  bool raise_window(std::string_view label) override { return inner_.raise_window(label); }
  std::optional<std::string> window_address(std::string_view label) override { return inner_.window_address(label); }
  bool navigate_window(std::string_view label, std::string_view address) override {
    return inner_.navigate_window(label, address);
  }
  bool set_window_title(std::string_view label, std::string_view title) override {
    return inner_.set_window_title(label, title);
  }
  bool run_window_script(std::string_view label, std::string_view script) override {
    return inner_.run_window_script(label, script);
  }
  void set_window_closed_handler(std::function<void(std::string_view label)> handler) override {
    inner_.set_window_closed_handler(std::move(handler));
  }
  std::optional<WindowHandle> native_window(std::string_view label) override { return inner_.native_window(label); }
  std::optional<TrayMenuRefusal> set_tray_menu(std::span<const TrayMenuEntry> entries) override {
    return inner_.set_tray_menu(entries);
  }
  std::optional<std::string> set_tray_tooltip(std::string_view text) override {
    return inner_.set_tray_tooltip(text);
  }
  void set_tray_icon(std::span<const std::uint8_t> rgba, std::uint32_t n) override { inner_.set_tray_icon(rgba, n); }
  bool set_tray_app_icon() override { return inner_.set_tray_app_icon(); }
  void set_tray_handlers(std::function<void(std::string_view id)> on_menu,
                         std::function<void(const TrayIconEvent&)> on_icon) override {
    inner_.set_tray_handlers(std::move(on_menu), std::move(on_icon));
  }

 private:
  RecordingWebShell& inner_;
  PageHost& pages_;
};

// Moves the stand-in loop's clock with the real one, so its timers tick in
// real time and the runtime measures real durations.
class ClockPump {
 public:
  explicit ClockPump(StandinEventLoop& loop) : loop_(loop), thread_([this] { run(); }) {}
  ~ClockPump() {
    stop_ = true;
    thread_.join();
  }
  ClockPump(const ClockPump&) = delete;
  ClockPump& operator=(const ClockPump&) = delete;

 private:
  void run() {
    using std::chrono::milliseconds;
    auto moved_to = std::chrono::steady_clock::now();
    while (!stop_) {
      std::this_thread::sleep_for(milliseconds(5));
      const auto step = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - moved_to);
      loop_.advance(step);
      moved_to += step;
    }
  }

  StandinEventLoop& loop_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it starts once the rest is ready
};

// The stand-in desktop of the runtime: one keyboard, the clipboard, the
// window in front and the delivery into it.
struct RuntimeDesk {
  std::shared_ptr<StandinEventLoop> loop = std::make_shared<StandinEventLoop>(std::chrono::steady_clock::now());
  PrintingPill pill;
  FrontDesktop desktop;
  MemoryClipboard clipboard;
  StandinKeyState keys;
  DeliveredKeys key_input{clipboard, keys};
  SecureFieldDetector secure_field{desktop};
  TextDelivery delivery{clipboard, key_input, keys, secure_field};
  std::shared_ptr<StandinKeyboardHook> hook = std::make_shared<StandinKeyboardHook>();
};

// One line of the input; false for a line it does not know.
bool obey(const std::string& line, RuntimeDesk& desk, PageShell& shell, RecordingWebShell& inner,
          PrintingDialogs& dialogs) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  if (verb == "emit") {
    const std::size_t space = line.find(' ', 5);
    shell.emit(line.substr(5, space - 5), space == std::string::npos ? "null" : line.substr(space + 1));
    return true;
  }
  std::string word;
  words >> word;
  if (verb == "press" || verb == "release") {
    const bool press = verb == "press";
    if (press && word == "shift") desk.keys.set_down(SHIFT_KEY, true);
    if (!press) desk.keys.set_down(SHIFT_KEY, false);
    return desk.loop->post_message(MSG_HOTKEY_STATE, press ? 1 : 0, 0);
  }
  if (verb == "key") {
    std::string edge;
    words >> edge;
    std::uint32_t vk = 0;
    try {
      vk = static_cast<std::uint32_t>(std::stoul(word));
    } catch (const std::exception&) {
      return false;
    }
    if (vk >= 256 || (edge != "down" && edge != "up")) return false;
    desk.keys.set_down(vk, edge == "down");
    return desk.hook->see(KeyEdge{.vk = vk, .down = edge == "down"});
  }
  if (verb == "front" && (word == "own" || word == "other")) {
    desk.desktop.put_in_front(word == "other");
    return true;
  }
  if (verb == "answer" && (word == "yes" || word == "no")) {
    dialogs.script.answer_next(word == "yes");
    say("will answer " + word);
    return true;
  }
  if (verb == "serve" && !word.empty()) {
    std::string path;
    std::getline(words >> std::ws, path);
    auto serving = ServedFiles::of_this_process().serve(word, path);
    say(serving ? "served " + word : std::format("not served {}: {}", word, serving.error()));
    return true;
  }
  if (verb == "tray" && !word.empty()) {
    inner.run_on_main_thread([&inner, word] { inner.choose_tray_entry(word); });
    return true;
  }
  return false;
}

// The process's own data directory, where the start-up moments are logged,
// is "LOCALAPPDATA"/Sprelo: the data directory itself when it is named
// "Sprelo", otherwise a folder inside it, never a folder of the caller's.
void keep_process_files_in(const std::filesystem::path& data_dir) {
  const std::filesystem::path absolute = std::filesystem::absolute(data_dir);
  const std::filesystem::path local = absolute.filename() == "Sprelo" ? absolute.parent_path() : absolute;
  ::setenv("LOCALAPPDATA", local.c_str(), 1);
}

int run(const Options& options) {
  const std::filesystem::path& data_dir = options.data_dir;
  keep_process_files_in(data_dir);
  if (options.model) {
    if (auto pinned = pin_model(data_dir, *options.model); !pinned) {
      std::cerr << "page_host: " << pinned.error() << '\n';
      return 2;
    }
  }
  std::unique_ptr<AudioHost> microphone = silent_audio_host();
  if (options.wav) {
    auto fed = file_fed_audio_host(*options.wav);
    if (!fed) {
      std::cerr << "page_host: --wav " << fed.error() << '\n';
      return 2;
    }
    microphone = std::move(*fed);
  }
  ServedFiles& served = ServedFiles::of_this_process();
  if (options.catalog_file) {
    if (auto serving = served.serve(options.catalog_file->first, options.catalog_file->second); !serving) {
      std::cerr << "page_host: --catalog-file " << serving.error() << '\n';
      return 2;
    }
  }

  ScriptedSystem system;
  PrintingDialogs dialogs;
  MemoryCredentialStore credentials;
  PixelDrawingLayer layer;
  ScriptedStoreRating store;
  TaskRuntime tasks;
  IpcHandler commands;
  const AppContext context = build_app_context(embedded_assets());
  const auto pages = std::make_shared<PageHost>(
      web_content(context),
      [&commands](IpcCall call, IpcResolver resolve) {
        say("call " + one_line(call.command));
        return commands(std::move(call), std::move(resolve));
      },
      [] { say("stream"); });
  RecordingWebShell inner;
  PageShell shell(inner, *pages);
  const AppSlots& slots = app_slots();
  const AssetLookup asset_exists = [assets = embedded_assets()](std::string_view name) {
    return assets.exact(name).has_value();
  };

  std::unique_ptr<Tray> tray;
  SettingsApplier applier({data_dir, dialogs, system, app_slots(), nullptr, [&tray](WebShell&) { tray->refresh_tray(); }});
  tray = std::make_unique<Tray>(TrayServices{
      .shell = shell,
      .ask_holding_changes = [&applier](std::string_view caption, std::string_view text,
                                        Dialogs::Icon icon) { return applier.ask_holding_changes(caption, text, icon); },
      .credentials = credentials,
      .apply_settings = applier.as_seam(),
      .data_dir = data_dir,
      .asset_exists = asset_exists,
      .system = system,
      .layer = layer});

  const auto model_environment = [data_dir] {
    ModelEnvironment environment = current_model_environment();
    environment.data_dir = data_dir;
    return environment;
  };
  // Not an owner: the shell ends after the commands do.
  const std::shared_ptr<EventSink> events(std::shared_ptr<EventSink>(), &shell);
  DownloadEnvironment download;
  if (options.model_host) download.host_origin = *options.model_host;
  auto table = std::make_shared<CommandTable>();
  add_shell_commands(*table, {model_environment, system, applier.as_seam(), [] { say("restart"); }, events, download});
  add_command_rows(*table, {data_dir, credentials, system, hotkey_live, model_environment});
  add_window_commands(*table, shell, {asset_exists, data_dir});
  add_rating_commands(*table, shell, {data_dir, std::nullopt, store, unix_now_secs}, store_product_id());
  table->add(command<std::string, std::optional<bool>>(
      "download_model", CommandKind::Sync, {"id", "select"},
      [=, &served](const std::string& id, const std::optional<bool>& select) {
        const std::optional<CatalogEntry> entry = served.entry(id);
        if (!entry) return as_null(download_model(model_environment(), events, download, id, select.value_or(false)));
        start_model_download(events, data_dir, *entry, select.value_or(false), download);
        return as_null({});
      }));
  disarm_routes_when_main_window_closes(shell);

  RuntimeDesk desk;
  std::atomic<bool> runtime_told{false};
  std::promise<void> runtime_done;
  const auto runtime_body = [&](WebShell&) {
    runtime_thread_main(RuntimeStart{
        .data_dir = data_dir,
        .events = shell,
        .on_hotkey_live =
            [&] {
              runtime_told = true;
              say("live");
              tray->on_hotkey_live();
            },
        .on_runtime_ended =
            [&](std::string reason) {
              runtime_told = true;
              say("ended " + reason);
              tray->on_runtime_ended(std::move(reason));
            },
        .job_guard_status = slots.job_guard_status(),
        .desktop = {.open_event_loop = [&desk] { return desk.loop; },
                    .pill = desk.pill,
                    .desktop = desk.desktop,
                    .secure_field = desk.secure_field,
                    .delivery = desk.delivery,
                    .keys = desk.keys,
                    .hook = desk.hook,
                    .hook_keys = [&desk] { return std::make_unique<SharedKeys>(desk.keys); },
                    .credentials = credentials,
                    .audio_host = *microphone},
        .program_folder = running_program_folder(),
        .clock = desk.loop->clock()});
    runtime_done.set_value();
  };

  const LogTail log_tail(log_file_path(data_dir).path);
  const ClockPump clock_pump(*desk.loop);
  // The shell the program's start-up builds: the pages answer through the
  // handler it hands over, and the loop runs until the input ends.
  const BuildConfiguration build_shell = [&]() -> std::expected<RunShell, std::string> {
    return RunShell([&](IpcHandler handler, SetupHook setup,
                        RunEventHandler on_run_event) -> std::expected<int, std::string> {
      commands = std::move(handler);
      if (auto ready = setup(shell); !ready) return std::unexpected(ready.error());
      say("origin " + pages->origin());
      std::thread input([&] {
        for (std::string line; std::getline(std::cin, line);) {
          if (!obey(line, desk, shell, inner, dialogs)) std::cerr << "page_host: not understood: " << line << '\n';
        }
        inner.exit(0);
      });
      const int code = inner.run_event_loop(on_run_event);
      input.join();
      return code;
    });
  };
  // Started as the program starts: the interface language from the settings
  // file before anything is shown, then the single copy, the job guard and the
  // shell with its set-up hook. The processor passes: Debian's ggml picks a
  // back end for whatever processor runs the tests.
  const StartupServices startup{data_dir, system, dialogs, app_slots(), [] { return true; }, sleep_on_this_thread,
                                build_shell, std::cerr};
  const int code = run_app(startup, invoke_handler(table, tasks), [&](WebShell& app) {
    return setup_app(app, {data_dir, app_slots(), nullptr, nullptr,
                           [&tray](const Settings& settings) { return tray->set_up(settings); }, nullptr,
                           runtime_body});
  });

  // A runtime still starting, or waiting for its first model, would not end
  // soon or at all: the process ends around it.
  desk.loop->quit();
  if (!runtime_told || runtime_done.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::cout.flush();
    std::_Exit(code);
  }
  return code;
}

}  // namespace
}  // namespace sprelo::page_host

int main(int argc, char** argv) {
  auto options = sprelo::page_host::read_options(argc, argv);
  if (!options) {
    std::cerr << "page_host: " << options.error() << '\n' << sprelo::page_host::USAGE << '\n';
    return 2;
  }
  return sprelo::page_host::run(*options);
}
