#pragma once
// Voice notes: an audio file the user drops on the settings window, written
// by the same engine steps as a dictation and answered to the window instead
// of typed anywhere. Two halves on two threads: transcribe_voice_note runs on
// a blocking worker, decodes the file, queues one job in the job slot, posts
// MSG_RUN_VOICE_NOTE and waits for the answer; run_voice_note_job runs on the
// runtime thread that owns the engine, for each such message.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/engine.h"

namespace sprelo {

// How long the worker waits for the runtime thread's answer.
inline constexpr std::chrono::seconds VOICE_NOTE_WAIT{600};

// The runtime thread's answer: the written text, or a message for the user.
using VoiceNoteReply = std::expected<std::string, std::string>;

// One decoded note queued for the runtime thread. The truncated mark stays
// with the waiting worker.
struct VoiceNoteJob {
  std::vector<float> samples;  // interleaved
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;  // Hz
  std::uint8_t slot = 0;          // 1: the secondary language; any other value the primary
  std::promise<VoiceNoteReply> reply;
};

// What the voice-note command gives the window.
struct VoiceNoteResult {
  std::string text;
  bool truncated = false;  // only the first five minutes were written

  bool operator==(const VoiceNoteResult&) const = default;
};

// Puts the job into the process-wide job slot; false, dropping the job, when
// the slot already holds one.
bool queue_voice_note_job(std::unique_ptr<VoiceNoteJob> job);

// Takes the queued job out of the job slot, leaving it empty; null when empty.
std::unique_ptr<VoiceNoteJob> take_voice_note_job();

// Decodes the note at `path`, hands it to the runtime thread and waits at most
// `wait` for the answer. Gives the text, or a decoder's message, or one of
// "Sprelo's dictation engine is not running yet. Give it a moment, or choose
// a speech model in Model.", "Sprelo is busy with another note or a
// dictation. Try again in a moment.", "Sprelo did not finish this note.", or
// the runtime's message. Blocking; never call it on the runtime thread.
std::expected<VoiceNoteResult, std::string> transcribe_voice_note(const std::filesystem::path& path,
                                                                  std::uint8_t slot,
                                                                  std::chrono::milliseconds wait = VOICE_NOTE_WAIT);

// The runtime thread's half: takes the queued job (an empty slot does
// nothing), answers busy while the hotkey is recording, otherwise runs the
// note through the engine in the slot's language, logs the outcome, puts the
// primary language back and answers. Nothing is delivered anywhere. True
// when a note was written, holding the thread meanwhile.
bool run_voice_note_job(Engine& engine);

}  // namespace sprelo
