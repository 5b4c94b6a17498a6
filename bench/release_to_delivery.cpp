// The way from the hotkey's release to the call into delivery, as the
// runtime thread takes it: the release message on the stand-in loop, the
// capture stopped, jfk.wav (recorded through the stand-in microphone at
// 48 kHz stereo) resampled, judged, decoded by random-tiny-shaped.bin on 4
// threads, cleaned up and recorded in the history, then the window in front
// read just before the text is handed to delivery. Timed per dictation: the
// rest outside whisper (its decode and its voice-activity check), which has a
// budget of 10 ms; printed beside it the total, the decode, the check, and
// the part outside the decode alone. The same with the English test model of
// the end-to-end scenarios, which scripts/wine-e2e --bench sets beside the
// whole program's release to text in Notepad under Wine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <format>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime/runtime_thread.h"
#include "bench/support/main.h"
#include "core/speech/wav.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"
#include "tests/support/files.h"
#include "tests/support/standin_audio_host.h"
#include "winshell/standin/key_state.h"
#include "winshell/standin/keyboard_hook.h"
#include "winshell/standin/memory_clipboard.h"
#include "winshell/standin/memory_credential_store.h"
#include "winshell/standin/recording_key_input.h"
#include "winshell/standin/standin_desktop.h"
#include "winshell/standin/standin_event_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path ASSETS = SPRELO_ASSETS_DIR;
const std::filesystem::path JFK = ASSETS / "audio/jfk.wav";
const std::filesystem::path TINY_SHAPED_MODEL = ASSETS / "models/random-tiny-shaped.bin";
const std::filesystem::path ENGLISH_TEST_MODEL = ASSETS / "models/random-s64-l1.en.bin";
constexpr std::uint32_t WRITER_PROCESS = 4242;

class QuietPill final : public sprelo::RuntimePill {
 public:
  std::expected<void, std::string> open() override { return {}; }
  void show_listening(const sprelo::ListeningPill&) override {}
  void set_level(float) override {}
  void show_notice(std::string) override {}
  void hide() override {}
};

class NoWindows final : public sprelo::EventSink {
 public:
  bool emit(std::string_view, std::string_view) override { return true; }
};

// The stand-in desktop, noting when the runtime reads the window in front:
// the moment it hands the finished text to delivery.
class TimedDesktop final : public sprelo::Desktop {
 public:
  sprelo::WindowHandle foreground_window() override {
    asked_at = Clock::now();
    return inner.foreground_window();
  }
  std::uint32_t window_process_id(sprelo::WindowHandle window) override { return inner.window_process_id(window); }
  std::optional<std::string> process_image_path(std::uint32_t id) override { return inner.process_image_path(id); }
  std::optional<sprelo::FocusedControl> focused_control() override { return inner.focused_control(); }
  std::unique_ptr<sprelo::FocusAutomation> open_focus_automation() override { return inner.open_focus_automation(); }
  std::uint32_t own_process_id() override { return inner.own_process_id(); }
  std::optional<std::uint32_t> process_integrity_level(std::uint32_t id) override {
    return inner.process_integrity_level(id);
  }

  sprelo::StandinDesktop inner;
  std::optional<Clock::time_point> asked_at;
};

// The first `seconds` of jfk.wav (all of it for 0) as the stand-in microphone delivers them: 48 kHz stereo.
std::vector<float> jfk_48k_stereo(std::size_t seconds) {
  auto audio = sprelo::read_wav(sprelo::testing::read_file_bytes(JFK));
  std::vector<float> out;
  if (!audio) return out;
  const std::size_t samples = seconds == 0 ? audio->samples.size() : std::min(audio->samples.size(), seconds * 16000);
  for (std::size_t i = 0; i < samples; ++i) out.insert(out.end(), 6, audio->samples[i]);
  return out;
}

// A runtime as a user has it, live on its own thread, in a data directory of its own.
class Rig {
 public:
  explicit Rig(const std::filesystem::path& model) {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / std::format("sprelo-release-to-delivery-{}", random());
    sprelo::Settings settings = sprelo::default_settings();
    settings.model = model.string();
    settings.stt_threads = 4;
    settings.cpu_benchmark_ms = 1000;
    (void)sprelo::write_settings(settings, dir_);
    sprelo::set_session_languages("en", std::nullopt);
    desktop_.inner.image_paths[WRITER_PROCESS] = "C:\\Program Files\\Writer\\writer.exe";
    desktop_.inner.foreground = sprelo::WindowHandle{0x1001};
    desktop_.inner.foreground_process = WRITER_PROCESS;
    keyboard_input_.keyboard = &keys_;

    thread_ = std::thread(sprelo::runtime_thread_main,
                          sprelo::RuntimeStart{
                              .data_dir = dir_,
                              .events = windows_,
                              .on_hotkey_live = [this] { told_.set_value(true); },
                              .on_runtime_ended = [this](std::string reason) {
                                error_ = std::move(reason);
                                told_.set_value(false);
                              },
                              .job_guard_status = std::nullopt,
                              .desktop = {.open_event_loop = [this] { return loop_; },
                                          .pill = pill_,
                                          .desktop = desktop_,
                                          .secure_field = secure_field_,
                                          .delivery = delivery_,
                                          .keys = keys_,
                                          .hook = std::make_shared<sprelo::StandinKeyboardHook>(),
                                          .hook_keys = [] { return std::make_unique<sprelo::StandinKeyState>(); },
                                          .credentials = credentials_,
                                          .audio_host = host_},
                              .program_folder = dir_,
                              .trace = &trace});
    live_ = told_.get_future().get();
    if (live_) loop_->settle();
  }
  ~Rig() {
    loop_->quit();
    thread_.join();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool live() const { return live_; }
  const std::string& error() const { return error_; }

  // One dictation; gives the time from the release to delivery, none when nothing was delivered.
  std::optional<Clock::duration> dictate(const std::vector<float>& stereo) {
    loop_->post_message(sprelo::MSG_HOTKEY_STATE, 1, 0);
    loop_->settle();
    host_.hear(stereo);
    host_.settle();
    desktop_.asked_at.reset();
    const auto released = Clock::now();
    loop_->post_message(sprelo::MSG_HOTKEY_STATE, 0, 0);
    loop_->settle();
    if (!desktop_.asked_at) return std::nullopt;
    return *desktop_.asked_at - released;
  }

  sprelo::PipelineTrace trace;

 private:
  std::filesystem::path dir_;
  std::shared_ptr<sprelo::StandinEventLoop> loop_ =
      std::make_shared<sprelo::StandinEventLoop>(Clock::now());
  QuietPill pill_;
  NoWindows windows_;
  TimedDesktop desktop_;
  sprelo::MemoryClipboard clipboard_;
  sprelo::StandinKeyState keys_;
  sprelo::RecordingKeyInput keyboard_input_;
  sprelo::SecureFieldDetector secure_field_{desktop_};
  sprelo::TextDelivery delivery_{clipboard_, keyboard_input_, keys_, secure_field_, [](std::chrono::milliseconds) {}};
  sprelo::MemoryCredentialStore credentials_;
  sprelo::testing::StandinAudioHost host_;
  std::promise<bool> told_;
  bool live_ = false;
  std::string error_;
  std::thread thread_;
};

double ms(Clock::duration time) { return std::chrono::duration<double, std::milli>(time).count(); }

void release_to_delivery(benchmark::State& state, const std::filesystem::path& model) {
  const auto seconds = static_cast<std::size_t>(state.range(0));
  const std::vector<float> stereo = jfk_48k_stereo(seconds);
  if (stereo.empty() || !std::filesystem::exists(model)) {
    state.SkipWithError("test data not found under " + ASSETS.string());
    return;
  }
  Rig rig(model);
  if (!rig.live()) {
    state.SkipWithError("the runtime did not start: " + rig.error());
    return;
  }
  double total = 0, decode = 0, vad = 0, history = 0, cleanup = 0, pipeline = 0;
  for (auto _ : state) {
    const std::optional<Clock::duration> elapsed = rig.dictate(stereo);
    if (!elapsed) {
      state.SkipWithError("nothing was delivered: the random weights' transcript was refused");
      return;
    }
    const auto whisper = rig.trace.decode + rig.trace.vad;
    state.SetIterationTime(std::chrono::duration<double>(*elapsed - whisper).count());
    total += ms(*elapsed);
    decode += ms(rig.trace.decode);
    vad += ms(rig.trace.vad);
    history += ms(rig.trace.history);
    cleanup += ms(rig.trace.cleanup);
    pipeline += ms(rig.trace.total);
  }
  const auto average = [](double sum) { return benchmark::Counter(sum, benchmark::Counter::kAvgIterations); };
  state.counters["total_ms"] = average(total);
  state.counters["decode_ms"] = average(decode);
  state.counters["outside_decode_ms"] = average(total - decode);
  state.counters["vad_ms"] = average(vad);
  state.counters["history_ms"] = average(history);
  state.counters["cleanup_ms"] = average(cleanup);
  // Everything around the engine's pipeline: the loop, stopping the capture, delivery's doorstep.
  state.counters["around_pipeline_ms"] = average(total - pipeline);
  state.SetLabel(seconds == 0 ? "jfk.wav" : std::format("jfk.wav's first {} s", seconds));
}
void BM_ReleaseToDelivery(benchmark::State& state) { release_to_delivery(state, TINY_SHAPED_MODEL); }
BENCHMARK(BM_ReleaseToDelivery)->Arg(0)->Arg(5)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReleaseToDeliveryEnglishTestModel(benchmark::State& state) { release_to_delivery(state, ENGLISH_TEST_MODEL); }
BENCHMARK(BM_ReleaseToDeliveryEnglishTestModel)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return sprelo::bench::run_program(
      argc, argv,
      {.summary = {{"release to delivery outside whisper (jfk.wav 5 s, tiny-shaped, 4 threads)",
                    "BM_ReleaseToDelivery/5/iterations:3/manual_time", "< 10 ms"}}});
}
