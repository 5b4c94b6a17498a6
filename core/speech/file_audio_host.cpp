/*
 * Plays a decoded WAV file as if it were a live microphone. The host shares the audio with each
 * device it hands out and each device with its streams, so the samples last as long as any stream.
 * Every stream runs its own thread that sleeps until play, then delivers one block per 10 ms
 * against a steady clock, with silence once the file is used up. One mutex and condition variable
 * coordinate play, pause and destruction with that thread, and pause waits until no callback is
 * running.
 */
#include "core/speech/file_audio_host.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <format>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/text/path_text.h"

namespace sprelo {
namespace {

using Clock = std::chrono::steady_clock;

inline constexpr auto BLOCK_DURATION = std::chrono::milliseconds(10);
// Must agree with BLOCK_DURATION: 100 blocks of 10 ms make one second.
inline constexpr std::uint32_t BLOCKS_PER_SECOND = 100;

class FileStream final : public AudioInputStream {
 public:
  // A block is a hundredth of a second of frames, at least one, times the channel count: 48000 Hz
  // stereo gives 480 × 2 = 960 samples, and an 8 Hz file still gets one frame per block.
  FileStream(std::shared_ptr<const WavAudio> audio, AudioDataCallback on_data)
      : audio_(std::move(audio)),
        on_data_(std::move(on_data)),
        block_samples_(std::max<std::size_t>(1, audio_->sample_rate / BLOCKS_PER_SECOND) * audio_->channels),
        silence_(block_samples_, 0.0f) {
    audio_thread_ = std::thread([this] { run(); });
  }

  // The end is flagged under the lock, then the join waits for the thread, including any callback
  // under way, before members it uses are destroyed.
  ~FileStream() override {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      changed_.notify_all();
    }
    audio_thread_.join();
  }

  // Starts the file again from its beginning, even while it plays.
  std::expected<void, std::string> play() override {
    std::lock_guard lock(mutex_);
    playing_ = true;
    position_ = 0;
    // With the due time set to now, the first block goes out at once.
    next_block_ = Clock::now();
    changed_.notify_all();
    return {};
  }

  std::expected<void, std::string> pause() override {
    std::unique_lock lock(mutex_);
    playing_ = false;
    changed_.notify_all();
    // Waits for a callback already under way to return, as the interface promises none runs after
    // pause.
    changed_.wait(lock, [&] { return !in_callback_; });
    return {};
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // Sleeps until play or destruction.
      changed_.wait(lock, [&] { return ending_ || playing_; });
      if (ending_) return;
      // Woken early by a pause, a new play or the end, the wait starts over.
      if (changed_.wait_until(lock, next_block_, [&] { return ending_ || !playing_; })) continue;
      // A timeout reported before the due time starts the wait over.
      if (Clock::now() < next_block_) continue;
      const std::span<const float> block = next_block();
      // Advancing from the due time rather than from now keeps the average pace at one block per
      // 10 ms; a thread that fell behind sends overdue blocks back to back.
      next_block_ += BLOCK_DURATION;
      in_callback_ = true;
      // The lock is dropped for the callback so play and pause are not held up by it; in_callback_
      // tells pause to wait.
      lock.unlock();
      on_data_(block);
      lock.lock();
      in_callback_ = false;
      changed_.notify_all();
    }
  }

  // The file's next block, cut short at its end, or silence after it.
  std::span<const float> next_block() {
    const std::vector<float>& samples = audio_->samples;
    // Past the end every block is a full block of silence.
    if (position_ >= samples.size()) return silence_;
    // With 1000 samples left and 960-sample blocks, one full block goes out, then a block of 40,
    // then silence.
    const std::size_t count = std::min(block_samples_, samples.size() - position_);
    const std::span<const float> block(samples.data() + position_, count);
    position_ += count;
    return block;
  }

  std::shared_ptr<const WavAudio> audio_;
  AudioDataCallback on_data_;
  const std::size_t block_samples_;
  const std::vector<float> silence_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool playing_ = false;
  bool ending_ = false;
  bool in_callback_ = false;
  std::size_t position_ = 0;
  Clock::time_point next_block_;
  std::thread audio_thread_;  // last, so it starts after everything it reads
};

class FileDevice final : public AudioInputDevice {
 public:
  explicit FileDevice(std::shared_ptr<const WavAudio> audio) : audio_(std::move(audio)) {}

  std::expected<InputConfig, std::string> default_input_config() override {
    // The format stays at its default, F32, since the samples are floats.
    return InputConfig{.channels = audio_->channels, .sample_rate = audio_->sample_rate};
  }

  std::expected<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(
      const InputConfig& config, AudioDataCallback on_data, AudioErrorCallback) override {
    // Only the file's own format is accepted, with no conversion; the error callback goes unused
    // because this stream never fails on its own.
    if (config.channels != audio_->channels || config.sample_rate != audio_->sample_rate) {
      return std::unexpected(std::format("the file plays {} channels at {} Hz only", audio_->channels,
                                         audio_->sample_rate));
    }
    return std::make_unique<FileStream>(audio_, std::move(on_data));
  }

 private:
  std::shared_ptr<const WavAudio> audio_;
};

class FileHost final : public AudioHost {
 public:
  explicit FileHost(WavAudio audio) : audio_(std::make_shared<const WavAudio>(std::move(audio))) {}

  std::unique_ptr<AudioInputDevice> default_input_device() override { return std::make_unique<FileDevice>(audio_); }

 private:
  std::shared_ptr<const WavAudio> audio_;
};

}  // namespace

std::unique_ptr<AudioHost> file_fed_audio_host(WavAudio audio) { return std::make_unique<FileHost>(std::move(audio)); }

std::expected<std::unique_ptr<AudioHost>, std::string> file_fed_audio_host(const std::filesystem::path& path) {
  // Only the first FILE_FED_MAX_SECONDS of the file are read.
  auto start = read_wav_file_start(path, FILE_FED_MAX_SECONDS);
  if (!start) {
    // The failure is either a system error code or the WAV reader's text; both become plain text
    // after the path.
    const std::string why = std::visit(
        [](const auto& error) -> std::string {
          if constexpr (std::is_same_v<std::decay_t<decltype(error)>, std::error_code>) {
            return error.message();
          } else {
            return error;
          }
        },
        start.error());
    return std::unexpected(std::format("{}: {}", lossy_path_text(path), why));
  }
  return file_fed_audio_host(std::move(start->audio));
}

}  // namespace sprelo
