#include "app/voice_note.h"

#include <algorithm>
#include <format>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "app/voice_note_decode.h"
#include "core/base/outcomes.h"
#include "core/engine/pipeline.h"
#include "core/i18n/strings.h"
#include "core/store/runtime_services.h"
#include "core/text/unicode.h"
#include "core/text/words.h"
#include "winshell/hotkey_edge.h"
#include "winshell/media_decode.h"

namespace sprelo {
namespace {

constexpr std::string_view NOT_RUNNING =
    "Sprelo's dictation engine is not running yet. Give it a moment, or choose a speech model in Model.";
constexpr std::string_view BUSY = "Sprelo is busy with another note or a dictation. Try again in a moment.";
constexpr std::string_view NOT_FINISHED = "Sprelo did not finish this note.";

// The one job slot between the waiting workers and the runtime thread; its
// lock is held only to put a job in or take it out.
struct JobSlot {
  std::mutex mutex;
  std::unique_ptr<VoiceNoteJob> job;
};

JobSlot& job_slot() {
  static JobSlot slot;
  return slot;
}

// Takes `queued` back out of the slot unless the runtime thread took it
// already. Without this a job whose message never went out would stay in the
// slot and make every later note busy.
void withdraw_job(const VoiceNoteJob* queued) {
  JobSlot& slot = job_slot();
  std::lock_guard lock(slot.mutex);
  if (slot.job.get() == queued) slot.job.reset();
}

// The answer's message when the runtime thread stopped waiting or dropped the job.
VoiceNoteReply wait_for_reply(std::future<VoiceNoteReply>& reply, std::chrono::milliseconds wait) {
  if (reply.wait_for(wait) != std::future_status::ready) return std::unexpected(std::string(NOT_FINISHED));
  try {
    return reply.get();
  } catch (const std::future_error&) {  // the job was dropped without an answer
    return std::unexpected(std::string(NOT_FINISHED));
  }
}

std::string language_of_slot(std::uint8_t slot) {
  if (slot == 1) {
    if (auto secondary = session_secondary_language()) return std::move(*secondary);
  }
  return session_primary_language();
}

// The user's message for an engine failure, in the interface language.
std::string message_for(const EngineError& error) {
  // A note holds no microphone, so digital silence is no muted device either.
  if (error.kind() == EngineError::Kind::NoSpeech) return translate("notice.no_speech", "No speech in that recording");
  return notice_for_error(error).value_or(fmt_engine_error(error));
}

VoiceNoteReply written_text(Engine& engine, VoiceNoteJob& job) {
  if (auto refused = check_language_model(engine); !refused) return std::unexpected(message_for(refused.error()));
  set_capture_samples(engine, std::move(job.samples), std::max<std::uint16_t>(job.channels, 1),
                      std::max<std::uint32_t>(job.sample_rate, 1));
  auto text = process_capture(engine);
  if (!text) return std::unexpected(message_for(text.error()));
  return std::string(trim_white_space(*text));
}

}  // namespace

bool queue_voice_note_job(std::unique_ptr<VoiceNoteJob> job) {
  JobSlot& slot = job_slot();
  std::lock_guard lock(slot.mutex);
  if (slot.job) return false;
  slot.job = std::move(job);
  return true;
}

std::unique_ptr<VoiceNoteJob> take_voice_note_job() {
  JobSlot& slot = job_slot();
  std::lock_guard lock(slot.mutex);
  return std::exchange(slot.job, nullptr);
}

std::expected<VoiceNoteResult, std::string> transcribe_voice_note(const std::filesystem::path& path,
                                                                  std::uint8_t slot,
                                                                  std::chrono::milliseconds wait) {
  auto audio = decode_voice_note_file(path, *system_media_decoder());
  if (!audio) return std::unexpected(std::move(audio.error()));
  if (!runtime_window_installed()) return std::unexpected(std::string(NOT_RUNNING));

  auto job = std::make_unique<VoiceNoteJob>(VoiceNoteJob{.samples = std::move(audio->samples),
                                                         .channels = audio->channels,
                                                         .sample_rate = audio->sample_rate,
                                                         .slot = slot,
                                                         .reply = {}});
  std::future<VoiceNoteReply> reply = job->reply.get_future();
  const VoiceNoteJob* queued = job.get();
  if (!queue_voice_note_job(std::move(job))) return std::unexpected(std::string(BUSY));
  if (!post_to_runtime(MSG_RUN_VOICE_NOTE)) {
    withdraw_job(queued);
    return std::unexpected(std::string(NOT_FINISHED));
  }

  auto answer = wait_for_reply(reply, wait);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return VoiceNoteResult{.text = std::move(*answer), .truncated = audio->truncated};
}

bool run_voice_note_job(Engine& engine) {
  const std::unique_ptr<VoiceNoteJob> job = take_voice_note_job();
  if (!job) return false;
  if (hotkey_recording()) {
    job->reply.set_value(std::unexpected(std::string(BUSY)));
    return false;
  }

  set_language_override(engine, language_of_slot(job->slot));
  VoiceNoteReply answer = written_text(engine, *job);
  engine_log(engine, answer ? std::format("voice note: {} chars written", to_scalars(*answer).size())
                            : std::format("voice note: not written ({})", answer.error()));
  set_language_override(engine, session_primary_language());
  job->reply.set_value(std::move(answer));
  return true;
}

}  // namespace sprelo
