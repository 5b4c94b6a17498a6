/*
 * Tests how transcribe_voice_note hands a note to the runtime thread and what it answers when that
 * hand-over fails. The caller fills a single job slot, posts MSG_RUN_VOICE_NOTE to the window
 * installed with install_runtime_window, and waits up to a bound for the runtime to run the job on
 * the engine. The first test scripts the window's post to cover each failure, and the second runs
 * a real runtime thread over a PipelineRig engine. The window pointer, the job slot, hotkey_state
 * and the session languages are all process-wide, so every case empties the slot and uninstalls
 * its window, and the last test resets the hotkey and languages.
 */
#include "app/voice_note.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/speech/wav.h"
#include "core/store/runtime_services.h"
#include "tests/support/endpoint_stub.h"
#include "tests/support/files.h"
#include "tests/support/pipeline_rig.h"
#include "winshell/hotkey_edge.h"

namespace sprelo {
namespace {

using testing::PipelineRig;

// The exact texts transcribe_voice_note returns on failure; the cases compare whole strings, so
// any change to the wording must be made here too.
const std::string NOT_RUNNING =
    "Sprelo's dictation engine is not running yet. Give it a moment, or choose a speech model in Model.";
const std::string BUSY = "Sprelo is busy with another note or a dictation. Try again in a moment.";
const std::string NOT_FINISHED = "Sprelo did not finish this note.";

// Encodes the low `bytes` bytes of value least significant first, as WAV headers need; le(16000,
// 4) gives 0x80, 0x3E, 0x00, 0x00.
std::string le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// A 16 kHz mono 16-bit WAV file of the samples.
std::string wav_of(const std::vector<float>& samples) {
  std::string data;
  // Each sample is scaled to int16 and its bits are written as uint16, so negative samples come
  // out in two's complement; 0.25 becomes 8191 because 8191.75 is truncated.
  for (const float sample : samples) data += le(static_cast<std::uint16_t>(static_cast<std::int16_t>(sample * 32767)), 2);
  // PCM format 1, one channel, 16000 Hz, byte rate 32000 (16000 samples of 2 bytes), block align
  // 2, 16 bits per sample.
  const std::string fmt = le(1, 2) + le(1, 2) + le(16000, 4) + le(32000, 4) + le(2, 2) + le(16, 2);
  const std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
  // The RIFF size counts the four bytes of "WAVE" plus both chunks, but not the eight bytes of the
  // RIFF header itself.
  return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// A runtime window whose posts do what the test says.
class ScriptedWindow final : public RuntimeWindow {
 public:
  explicit ScriptedWindow(std::function<bool()> on_post) : on_post_(std::move(on_post)) {}
  // The message number is ignored, so every post gets the scripted answer.
  bool post(std::uint32_t) override { return on_post_(); }

 private:
  std::function<bool()> on_post_;
};

// Each case sets up one way for the hand-over to fail and checks both the returned message and
// whether a job is left in the slot.
TEST(TranscribeVoiceNote, GivesUpOnTheHandOverWithAMessageAndLeavesNoJobBehindIt) {
  testing::TempDir dir;
  const auto note = dir.path() / "note.wav";
  // One second of a constant 0.25 signal; no case gets far enough to transcribe it.
  testing::write_file_bytes(note, wav_of(std::vector<float>(16000, 0.25f)));
  const struct {
    const char* what;
    std::optional<std::function<bool()>> post;  // none: no runtime window
    bool queued_before;                          // another note waits in the slot
    std::chrono::milliseconds wait;
    std::string error;
    bool job_left;  // a job waits in the slot afterwards
  } cases[] = {
      {"no runtime window yet", std::nullopt, false, VOICE_NOTE_WAIT, NOT_RUNNING, false},
      {"another note queued", [] { return true; }, true, VOICE_NOTE_WAIT, BUSY, true},
      {"the post refused", [] { return false; }, false, VOICE_NOTE_WAIT, NOT_FINISHED, false},
      // The runtime takes the job later and answers nobody.
      {"no answer in time", [] { return true; }, false, std::chrono::milliseconds(50), NOT_FINISHED, true},
      {"the job dropped unanswered", [] { return take_voice_note_job() != nullptr; }, false, VOICE_NOTE_WAIT,
       NOT_FINISHED, false},
  };
  // The slot is emptied at the end of every case by take_voice_note_job, so no case inherits a job
  // from the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ScriptedWindow> window;
    // The window lives in the loop body; it is uninstalled before the next iteration destroys it,
    // so the global pointer never outlives it.
    if (c.post) install_runtime_window(&window.emplace(*c.post));
    if (c.queued_before) {
      // With the slot already taken the new job cannot be queued, so the answer is BUSY and the
      // job left behind afterwards is this one, not the note's.
      ASSERT_TRUE(queue_voice_note_job(std::make_unique<VoiceNoteJob>()));
    }
    // Slot 0 on every case. In "the job dropped unanswered" the post itself takes the job and
    // destroys it, and the waiting caller gets NOT_FINISHED rather than waiting out
    // VOICE_NOTE_WAIT; in "no answer in time" the 50 ms wait runs out with the job still queued.
    EXPECT_EQ(transcribe_voice_note(note, 0, c.wait), std::unexpected(c.error));
    install_runtime_window(nullptr);
    EXPECT_EQ(take_voice_note_job() != nullptr, c.job_left);
  }
}

// The runtime thread of these tests: it takes the posted messages from a
// queue and runs each voice-note message on the engine.
class TestRuntime final : public RuntimeWindow {
 public:
  explicit TestRuntime(Engine& engine) : engine_(engine) { install_runtime_window(this); }
  // The body runs before any member is destroyed, so the window is uninstalled first and only then
  // does the thread stop.
  ~TestRuntime() override { install_runtime_window(nullptr); }

  // Always accepts; the message is queued and the serving thread woken.
  bool post(std::uint32_t message) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(message);
    arrived_.notify_one();
    return true;
  }

 private:
  // The stop_token overload of wait returns false once stop is requested, which ends the loop; it
  // returns true only when a message is queued.
  void serve(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (arrived_.wait(lock, stop, [this] { return !posted_.empty(); })) {
      const std::uint32_t message = posted_.front();
      posted_.pop_front();
      // The lock is released while the job runs, so posts made from other threads meanwhile do not
      // block on it.
      lock.unlock();
      // Messages other than MSG_RUN_VOICE_NOTE are popped and dropped.
      if (message == MSG_RUN_VOICE_NOTE) run_voice_note_job(engine_);
      lock.lock();
    }
  }

  Engine& engine_;
  std::mutex mutex_;
  std::condition_variable_any arrived_;
  std::deque<std::uint32_t> posted_;
  // Members are destroyed in reverse order, so this jthread requests stop and joins while the
  // mutex, condition and deque it uses still exist.
  std::jthread thread_{[this](const std::stop_token& stop) { serve(stop); }};  // last: stops first
};

// Runs full notes through a rig engine and checks the answer, the logged voice-note lines and the
// engine's language afterwards.
TEST(TranscribeVoiceNote, WritesTheNoteOnTheRuntimeThreadInTheSlotsLanguage) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::JFK);
  testing::TempDir dir;
  // A copy in the temporary folder: voice notes take only a full local path,
  // which the shared data's path is not to a Windows program.
  const auto speech = dir.path() / "speech.wav";
  std::filesystem::copy_file(testing::asset_path(testing::JFK), speech);
  const auto silence = dir.path() / "silence.wav";
  // Three seconds of digital silence, which the engine answers with the no-speech notice.
  testing::write_file_bytes(silence, wav_of(std::vector<float>(3 * 16000, 0.0f)));
  testing::EndpointStub transcriber;
  // The endpoint's padded text comes back as "Café con leche", trimmed and capitalised; the log
  // counts 14 characters although the é takes two bytes in UTF-8.
  transcriber.answer_with({.body = R"({"text":"  café con leche  "})"});
  const std::string urdu = "Urdu needs a model, open Sprelo";

  const struct {
    const char* what;
    const char* primary;
    std::optional<std::string> secondary;
    std::uint8_t slot;
    bool endpoint;  // an own transcription endpoint is in use
    std::filesystem::path note;
    bool recording;  // the hotkey is held when the job is taken
    std::expected<VoiceNoteResult, std::string> answer;
    std::vector<std::string> lines;  // the voice-note lines logged
  } cases[] = {
      {"the endpoint's text, trimmed", "en", std::nullopt, 0, true, speech, false,
       VoiceNoteResult{"Café con leche", false}, {"voice note: 14 chars written"}},
      {"silence", "en", std::nullopt, 0, false, silence, false, std::unexpected("No speech in that recording"),
       {"voice note: not written (No speech in that recording)"}},
      {"Urdu with an English-only model", "ur", std::nullopt, 0, false, speech, false, std::unexpected(urdu),
       {"voice note: not written (Urdu needs a model, open Sprelo)"}},
      {"slot 1 with no secondary language", "ur", std::nullopt, 1, false, speech, false, std::unexpected(urdu),
       {"voice note: not written (Urdu needs a model, open Sprelo)"}},
      {"slot 7", "ur", "en", 7, false, speech, false, std::unexpected(urdu),
       {"voice note: not written (Urdu needs a model, open Sprelo)"}},
      {"slot 1 in the secondary language", "ur", "en", 1, false, silence, false,
       std::unexpected("No speech in that recording"), {"voice note: not written (No speech in that recording)"}},
      {"the hotkey recording", "ur", "en", 1, false, speech, true, std::unexpected(BUSY), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings = default_settings();
    settings.byo.stt = c.endpoint;
    // A fresh rig per case, so the engine state checked below comes only from this case.
    PipelineRig rig(settings);
    if (c.endpoint) set_stt_endpoint(rig.engine(), EndpointRecord{transcriber.url(), "whisper-1", std::nullopt});
    set_session_languages(c.primary, c.secondary);
    // A held hotkey makes the runtime answer BUSY without touching the engine, and no voice-note
    // line is logged.
    hotkey_state().recording = c.recording;
    // Drops the lines the rig logged while starting, so only this case's lines are compared below.
    rig.new_lines();
    {
      // The runtime is scoped to the call, so its thread is joined before the log and engine are
      // inspected.
      TestRuntime runtime(rig.engine());
      EXPECT_EQ(transcribe_voice_note(c.note, c.slot), c.answer);
    }
    std::vector<std::string> lines;
    for (const std::string& line : rig.new_lines()) {
      if (line.starts_with("voice note:")) lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
    if (c.recording) {
      EXPECT_EQ(rig.engine().language_override, std::nullopt) << "the engine is left alone";
      EXPECT_EQ(rig.engine().pending_capture, std::nullopt);
    } else {
      // The note's slot language is used only for the note; afterwards the override is the primary
      // language again.
      EXPECT_EQ(rig.engine().language_override, c.primary) << "the primary language again after the note";
    }
    EXPECT_EQ(take_voice_note_job(), nullptr);
  }
  // Resets the process-wide hotkey and session languages for tests that follow.
  hotkey_state().recording = false;
  set_session_languages("en", std::nullopt);
}

}  // namespace
}  // namespace sprelo
