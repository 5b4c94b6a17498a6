#include "core/speech/audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <format>
#include <print>
#include <utility>

#include "core/speech/preroll_ring.h"

namespace sprelo {

// What the controller shares with the data callback. Lock order: buffer, then
// pre-roll; the callback never holds both.
//
// The callback reads the flags at the start of a block, and reads them again
// under the lock of the container it is about to fill. begin_recording sets
// the recording flag under both locks and stop_capture clears it before
// taking the buffer lock, so a block racing a press or a release lands in
// exactly one place: the recording, or the pre-roll for the next one.
struct CaptureShared {
  CaptureShared(std::size_t preroll_samples, std::size_t recording_reserve)
      : preroll(preroll_samples), recording_reserve(recording_reserve) {}

  std::atomic<bool> recording{false};
  std::atomic<bool> instant{false};
  std::atomic<float> level{0.0f};

  std::mutex buffer_mutex;
  std::vector<float> buffer;

  std::mutex preroll_mutex;
  PreRollRing preroll;

  // Samples reserved for each new recording, so the audio thread does not
  // allocate while appending to an ordinary one.
  const std::size_t recording_reserve;
};

namespace {

static_assert(std::atomic<float>::is_always_lock_free);

constexpr std::uint32_t TARGET_RATE = 16000;
constexpr std::size_t RESERVE_SECONDS = 60;
constexpr std::size_t RESERVE_MAX_SAMPLES = std::size_t{8} << 20;  // 32 MB

std::size_t recording_reserve_for(const InputConfig& config) {
  const std::size_t per_second = std::size_t{config.sample_rate} * std::max<std::size_t>(config.channels, 1);
  return std::min(per_second * RESERVE_SECONDS, RESERVE_MAX_SAMPLES);
}

float peak_of(std::span<const float> block) {
  float peak = 0.0f;
  for (const float sample : block) peak = std::max(peak, std::fabs(sample));
  return peak;
}

// A louder block shows at once; a quieter one lets the level fall back gently.
float next_level(float stored, float peak) {
  const float level = stored < peak ? peak : 0.18f * peak + 0.82f * stored;
  return std::clamp(level, 0.0f, 1.0f);
}

void take_block(CaptureShared& shared, std::span<const float> block) {
  if (shared.recording.load()) {
    shared.level.store(next_level(shared.level.load(), peak_of(block)));
  }
  for (;;) {
    if (shared.recording.load()) {
      std::lock_guard lock(shared.buffer_mutex);
      if (shared.recording.load()) {
        shared.buffer.insert(shared.buffer.end(), block.begin(), block.end());
        return;
      }
    } else if (shared.instant.load()) {
      std::lock_guard lock(shared.preroll_mutex);
      if (!shared.recording.load()) {
        if (shared.instant.load()) shared.preroll.push(block);
        return;
      }
    } else {
      return;
    }
  }
}

void report_stream_error(std::string_view error) { std::println(stderr, "[audio] stream error: {}", error); }

}  // namespace

CaptureController::CaptureController(std::unique_ptr<AudioInputDevice> device, InputConfig config)
    : shared_(std::make_shared<CaptureShared>(preroll_capacity(config.sample_rate, config.channels),
                                              recording_reserve_for(config))),
      device_(std::move(device)),
      config_(config) {}

CaptureController::~CaptureController() = default;

std::expected<void, EngineError> CaptureController::begin_recording() {
  std::vector<float> fresh;
  fresh.reserve(shared_->recording_reserve);
  {
    std::lock_guard buffer_lock(shared_->buffer_mutex);
    fresh.swap(shared_->buffer);
    std::unique_lock<std::mutex> preroll_lock;
    if (shared_->instant.load()) {
      preroll_lock = std::unique_lock(shared_->preroll_mutex);
      shared_->preroll.drain_into(shared_->buffer);
    }
    shared_->level.store(0.0f);
    shared_->recording.exchange(true);
  }
  // `fresh` now holds the samples left by a failed stop and is freed out here,
  // away from the audio thread's lock.
  if (auto played = play_stream("resume"); !played) {
    // A recording that could not start is not running: left set, the flag
    // would make a later instant-capture stream fill the buffer without end.
    shared_->recording.exchange(false);
    return played;
  }
  return {};
}

std::expected<std::vector<float>, EngineError> CaptureController::stop_capture() {
  shared_->recording.exchange(false);
  if (!shared_->instant.load()) {
    if (auto paused = pause_stream("pause"); !paused) return std::unexpected(paused.error());
  }
  std::lock_guard lock(shared_->buffer_mutex);
  return std::exchange(shared_->buffer, {});
}

std::expected<void, EngineError> CaptureController::set_instant_capture(bool on) {
  if (shared_->instant.exchange(on) == on) return {};
  if (on) {
    if (auto played = play_stream("instant capture resume"); !played) {
      shared_->instant.exchange(false);
      return played;
    }
    return {};
  }
  {
    std::lock_guard lock(shared_->preroll_mutex);
    shared_->preroll.clear();
  }
  if (shared_->recording.load()) return {};  // the release pauses the stream
  if (auto paused = pause_stream("instant capture pause"); !paused) {
    shared_->instant.exchange(true);
    return paused;
  }
  return {};
}

std::expected<void, EngineError> CaptureController::play_stream(std::string_view label) {
  std::lock_guard lock(stream_mutex_);
  if (stream_ == nullptr) {
    InputConfig float_config = config_;
    float_config.sample_format = SampleFormat::F32;
    auto built = device_->build_input_stream(
        float_config, [shared = shared_](std::span<const float> block) { take_block(*shared, block); },
        report_stream_error);
    if (!built) return std::unexpected(EngineError::audio(std::format("build_input_stream: {}", built.error())));
    stream_ = std::move(*built);
  }
  if (auto played = stream_->play(); !played) {
    return std::unexpected(EngineError::audio(std::format("{}: {}", label, played.error())));
  }
  return {};
}

std::expected<void, EngineError> CaptureController::pause_stream(std::string_view label) {
  std::lock_guard lock(stream_mutex_);
  if (stream_ == nullptr) return {};
  if (auto paused = stream_->pause(); !paused) {
    return std::unexpected(EngineError::audio(std::format("{}: {}", label, paused.error())));
  }
  return {};
}

float CaptureController::level() const { return shared_->level.load(std::memory_order_relaxed); }

std::expected<std::unique_ptr<CaptureController>, EngineError> open_input(AudioHost& host) {
  auto device = host.default_input_device();
  if (device == nullptr) return std::unexpected(EngineError::audio("no default input device"));
  auto config = device->default_input_config();
  if (!config) return std::unexpected(EngineError::audio(std::format("default_input_config: {}", config.error())));
  if (config->sample_format != SampleFormat::F32) {
    return std::unexpected(EngineError::audio(
        std::format("unsupported sample format {} (f32 only for now)", sample_format_name(config->sample_format))));
  }
  std::unique_ptr<CaptureController> controller(new CaptureController(std::move(device), *config));
  if (auto played = controller->play_stream("prime play"); !played) return std::unexpected(played.error());
  if (auto paused = controller->pause_stream("prime pause"); !paused) return std::unexpected(paused.error());
  return controller;
}

std::expected<std::unique_ptr<CaptureController>, EngineError> open_input() {
  auto host = system_audio_host();
  return open_input(*host);
}

std::vector<float> resample_to_16k(std::span<const float> samples, std::uint16_t channels, std::uint32_t sample_rate) {
  std::vector<float> mono;
  if (channels > 1) {
    const std::size_t frames = samples.size() / channels;
    mono.resize(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
      const float* first = samples.data() + frame * channels;
      float sum = 0.0f;
      for (std::size_t channel = 0; channel < channels; ++channel) sum += first[channel];
      mono[frame] = sum / static_cast<float>(channels);
    }
  } else {
    mono.assign(samples.begin(), samples.end());
  }

  if (sample_rate == TARGET_RATE) return mono;

  if (sample_rate % TARGET_RATE == 0) {
    const std::size_t group = sample_rate / TARGET_RATE;
    std::vector<float> out(mono.size() / group);
    for (std::size_t j = 0; j < out.size(); ++j) {
      const float* first = mono.data() + j * group;
      float sum = 0.0f;
      for (std::size_t k = 0; k < group; ++k) sum += first[k];
      out[j] = sum / static_cast<float>(group);
    }
    return out;
  }

  const double ratio = sample_rate / static_cast<double>(TARGET_RATE);
  std::vector<float> out(static_cast<std::size_t>(static_cast<double>(mono.size()) / ratio));
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double position = static_cast<double>(j) * ratio;
    const auto i = static_cast<std::size_t>(position);
    const float a = i < mono.size() ? mono[i] : 0.0f;
    const float b = i + 1 < mono.size() ? mono[i + 1] : a;
    const auto f = static_cast<float>(position - static_cast<double>(i));
    out[j] = (b - a) * f + a;
  }
  return out;
}

}  // namespace sprelo
