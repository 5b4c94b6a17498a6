#include "app/runtime/runtime_thread.h"

#include <format>
#include <iostream>
#include <string_view>
#include <utility>

#include "app/runtime/model_choice_read.h"
#include "app/runtime/own_endpoints.h"
#include "app/runtime/runtime.h"
#include "app/runtime/runtime_texts.h"
#include "core/byo/local_llm.h"
#include "core/cleanup/dictionary.h"
#include "core/engine/engine.h"
#include "core/engine/thread_count.h"
#include "core/models/cpu_benchmark.h"
#include "core/models/resolution.h"
#include "core/os/os.h"
#include "core/store/diagnostic_log.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "core/text/path_text.h"
#include "winshell/hook_thread.h"
#include "winshell/hotkey_edge.h"
#include "winshell/hotkey_text.h"

namespace sprelo {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// The local clean-up server's context and its per-request time-out.
constexpr std::uint32_t LLM_CONTEXT_TOKENS = 2048;
constexpr std::uint64_t LLM_TIMEOUT_MS = 30000;

// The hotkey machine's requests, posted to the runtime's loop without waiting.
class LoopHotkeyTarget final : public HotkeyTarget {
 public:
  explicit LoopHotkeyTarget(EventLoop& loop) : loop_(loop) {}
  void post_hotkey_state(bool start) override { loop_.post_message(MSG_HOTKEY_STATE, start ? 1 : 0, 0); }
  void post_edge_report(std::uint64_t flags, std::uint64_t seq) override {
    loop_.post_message(MSG_HOTKEY_EDGE_REPORT, flags, seq);
  }

 private:
  EventLoop& loop_;
};

// The lines the runtime writes before (or instead of) its engine's log: to
// the standard error stream and, when it can be written, the diagnostic log.
class Reporter {
 public:
  explicit Reporter(const RuntimeStart& start) : start_(start), log_(log_file_path(start.data_dir)) {}

  void report(std::string_view line) const {
    const std::string text = std::format("[runtime] {}", line);
    std::cerr << text << '\n';
    append_log_line(log_, text);
  }
  // Dictation will not run: reported, and the tray told why.
  void end(const std::string& reason) const {
    report(reason);
    if (start_.on_runtime_ended) start_.on_runtime_ended(reason);
  }

 private:
  const RuntimeStart& start_;
  DiagnosticLog log_;
};

// The settings and the model file to load, waiting on the model gate while
// there is none; none when the settings cannot be read, which ends the
// runtime: the read published the unread choice, and nothing loads a model
// until a restart, whatever is saved meanwhile.
std::optional<ModelChoiceRead> settings_and_model(const RuntimeStart& start, const Reporter& reporter) {
  // Changes saved before this read are in it.
  (void)take_settings_change_mark();
  auto read = read_model_choice(start.data_dir, std::nullopt);
  if (!read) {
    reporter.end(std::format("settings failed: {}", fmt_engine_error(read.error())));
    return std::nullopt;
  }
  if (!read->model) {
    reporter.report(std::format("no STT model under {}\\models — waiting for the first-run download",
                                lossy_path_text(start.data_dir)));
  }
  while (!read->model) {
    wait_model_ready();
    read = read_model_choice(start.data_dir, read->writes);
    if (!read) {
      reporter.end(std::format("settings reload failed after download: {}", fmt_engine_error(read.error())));
      return std::nullopt;
    }
  }
  return std::move(*read);
}

void cache_gpu_backend(Engine& engine) {
  if (auto stored = store_gpu_backend(engine, observed_gpu_backend()); !stored) {
    engine_log(engine, std::format("models: could not cache the gpu backend ({})", fmt_engine_error(stored.error())));
  }
}

void benchmark_on_first_run(Engine& engine, const MonotonicClock& clock) {
  if (engine.settings.cpu_benchmark_ms) return;
  const CpuBenchmark benchmark = benchmark_cpu(
      [&](std::span<const float> samples, std::uint16_t channels, std::uint32_t rate) {
        (void)benchmark_transcribe(engine, samples, channels, rate);
      },
      clock);
  if (auto stored = store_cpu_benchmark(engine, benchmark.milliseconds()); !stored) {
    engine_log(engine,
               std::format("models: could not cache the cpu benchmark ({})", fmt_engine_error(stored.error())));
    return;
  }
  engine_log(engine, std::format("models: cpu benchmarked at {} ms, class {} (first run; cached for selection)",
                                 benchmark.milliseconds(), cpu_class_name(benchmark.cpu_class)));
}

void note_next_auto_choice(const Engine& engine, const std::filesystem::path& loaded) {
  const std::optional<std::filesystem::path> wanted = resolve_model_to_load(engine.settings, engine.data_dir);
  if (wanted && wanted->filename() != loaded.filename()) {
    engine_log(engine, std::format("models: this load taught us the machine; Auto wants {} on the next start",
                                   lossy_path_text(wanted->filename())));
  }
}

void start_local_server(Engine& engine, const RuntimeStart& start) {
  const LlmPaths paths = default_llm_paths(start.program_folder, engine.data_dir);
  // Said at every start, whatever the level: the settings window offers the
  // local clean-up, and without its server beside the program it never runs.
  std::error_code unreadable;
  if (!std::filesystem::exists(paths.server, unreadable)) {
    engine_log(engine, local_cleanup_unavailable_line(paths.server));
    return;
  }
  if (engine.settings.cleanup.level != CleanupLevel::LocalLlm) return;
  const auto began = start.clock();
  auto started = start_local_llm(LocalLlmHost{.log = engine.log,
                                              .dictionary = engine.dictionary.entries,
                                              .decode_threads = engine.decode_threads,
                                              .local_llm = engine.local_llm},
                                 paths, LLM_CONTEXT_TOKENS, LLM_TIMEOUT_MS);
  if (!started) {
    engine_log(engine, std::format("llm: failed to start ({}) — cleanup stays rules-only",
                                   fmt_engine_error(started.error())));
  } else if (*started) {
    engine_log(engine, std::format("llm: repair model ready in {} ms",
                                   duration_cast<milliseconds>(start.clock() - began).count()));
  } else {
    engine_log(engine, std::format("llm: not started, model not found at {} — cleanup stays rules-only",
                                   lossy_path_text(paths.model)));
  }
}

// Everything from the engine's start to the live loop.
void run_engine(Engine& engine, const std::filesystem::path& model, AppliedWrites applied, const RuntimeStart& start,
                const Reporter& reporter) {
  const std::string hotkey_name = hotkey_display_name(engine.settings.hotkey.vk, engine.settings.hotkey.vk2);
  engine_log(engine, runtime_up_line(hotkey_name, engine.settings.hotkey.toggle, engine.decode_threads));
  if (start.job_guard_status) engine_log(engine, *start.job_guard_status);
  cache_gpu_backend(engine);
  benchmark_on_first_run(engine, start.clock);
  note_next_auto_choice(engine, model);
  engine_log(engine, model_selection_line(engine.settings.cpu_benchmark_ms, observed_gpu_backend(),
                                          needs_multilingual_model(engine.settings)));
  set_loaded_model_multilingual(model_is_multilingual(engine));
  publish_loaded_model_info(LoadedModelInfo{.file_name = lossy_path_text(model.filename())});
  start_local_server(engine, start);
  start_cleanup_endpoint(engine, start.desktop.credentials);
  sync_stt_endpoint(engine, start.desktop.credentials);

  const std::shared_ptr<EventLoop> loop = start.desktop.open_event_loop();
  if (!loop) {
    reporter.end("runtime window creation failed");
    return;
  }
  if (auto opened = start.desktop.pill.open(); !opened) {
    reporter.end(opened.error());
    return;
  }

  // Without a microphone nothing can be recorded: no hook, no live hotkey.
  LoopHotkeyTarget target(*loop);
  std::unique_ptr<HookThread> hook;
  std::optional<std::string> not_live;
  if (engine.microphone_error) {
    not_live = std::format("no microphone ({}) — dictation is off; voice notes and settings still work",
                           fmt_engine_error(*engine.microphone_error));
  } else {
    hook = spawn_hook_thread(start.desktop.hook, start.desktop.hook_keys(), target, engine.settings.hotkey);
    if (hook->install_failure()) {
      not_live = *hook->install_failure();
      hook.reset();
    } else {
      engine_log(engine, startup_line("hotkey live", process_cpu_times()));
    }
  }

  Runtime runtime(engine,
                  *loop,
                  CycleDesktop{.pill = start.desktop.pill,
                               .desktop = start.desktop.desktop,
                               .secure_field = start.desktop.secure_field,
                               .delivery = start.desktop.delivery,
                               .keys = start.desktop.keys,
                               .credentials = start.desktop.credentials},
                  start.events, hook.get(), applied, start.trace);
  if (not_live) {
    reporter.end(*not_live);
  } else if (start.on_hotkey_live) {
    start.on_hotkey_live();
  }
  install_runtime_window(loop.get());
  // Settings saved while the engine started found no window to tell.
  if (take_settings_change_mark()) loop->post_message(MSG_SETTINGS_CHANGED, 0, 0);
  runtime.run();

  install_runtime_window(nullptr);
  if (hook) stop_hook_thread(*hook);
  hotkey_state().target_window.store(nullptr);
}

}  // namespace

std::filesystem::path running_program_folder() {
  const std::optional<std::filesystem::path> executable = executable_path();
  return executable ? executable->parent_path() : std::filesystem::path();
}

void runtime_thread_main(RuntimeStart start) {
  const Reporter reporter(start);
  auto chosen = settings_and_model(start, reporter);
  if (!chosen) return;
  const std::filesystem::path& model = *chosen->model;
  // Taken before the engine loads the custom words: the list it loads is at
  // least this new.
  const AppliedWrites applied{.settings = chosen->writes, .words = dictionary_writes()};
  const std::uint32_t threads = stt_thread_count(chosen->settings.stt_threads, available_logical_processors());
  auto engine = start_engine({.settings = std::move(chosen->settings),
                              .data_dir = start.data_dir,
                              .model_path = model,
                              .decode_threads = threads,
                              .audio_host = start.desktop.audio_host,
                              .clock = start.clock,
                              .start_without_microphone = true});
  if (!engine) {
    // The choice stays published: only a restart loads a model now.
    reporter.end(std::format("core init failed: {}", fmt_engine_error(engine.error())));
    return;
  }
  run_engine(*engine, model, applied, start, reporter);
}

}  // namespace sprelo
