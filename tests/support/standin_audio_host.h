#pragma once
// A microphone for tests, behind the audio-host seam. What the test makes it
// hear reaches the data callback on the stand-in's own audio thread while its
// stream plays and is lost while it is paused; any step can be made to fail.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/speech/audio_host.h"

namespace sprelo::testing {

class StandinAudioHost final : public AudioHost {
  template <typename F>
  auto with_lock(F&& f) const {
    std::lock_guard lock(control_->mutex);
    return f();
  }

 public:
  explicit StandinAudioHost(InputConfig config = {.channels = 2, .sample_rate = 48000})
      : control_(std::make_shared<Control>()) {
    control_->config = config;
  }

  // What the library will answer; each setting holds until it is changed.
  void set_device_present(bool present) { with_lock([&] { control_->device_present = present; }); }
  void set_config(std::expected<InputConfig, std::string> config) {
    with_lock([&] { control_->config = std::move(config); });
  }
  void fail_build(std::optional<std::string> error) { with_lock([&] { control_->build_error = std::move(error); }); }
  // Plays fail with `error` once `plays_first` more of them have succeeded.
  void fail_play(std::optional<std::string> error, int plays_first = 0) {
    with_lock([&] {
      control_->play_error = std::move(error);
      control_->plays_before_error = control_->plays + plays_first;
    });
  }
  void fail_pause(std::optional<std::string> error) { with_lock([&] { control_->pause_error = std::move(error); }); }

  // Queues a block for the audio thread when the stream plays; drops it otherwise.
  void hear(std::vector<float> block) {
    std::lock_guard lock(control_->mutex);
    if (!control_->playing) return;
    control_->queue.push_back(std::move(block));
    control_->changed.notify_all();
  }
  // Makes the audio thread report a stream error.
  void report_error(std::string error) {
    std::lock_guard lock(control_->mutex);
    control_->pending_error = std::move(error);
    control_->changed.notify_all();
  }
  // Waits until the audio thread has handed over everything queued so far.
  void settle() {
    std::unique_lock lock(control_->mutex);
    control_->changed.wait(lock, [&] {
      return control_->queue.empty() && !control_->pending_error && !control_->in_callback;
    });
  }

  bool playing() const { return with_lock([&] { return control_->playing; }); }
  int builds() const { return with_lock([&] { return control_->builds; }); }
  int plays() const { return with_lock([&] { return control_->plays; }); }
  int pauses() const { return with_lock([&] { return control_->pauses; }); }
  std::optional<InputConfig> built_config() const { return with_lock([&] { return control_->built_config; }); }

  std::unique_ptr<AudioInputDevice> default_input_device() override {
    if (!with_lock([&] { return control_->device_present; })) return nullptr;
    return std::make_unique<Device>(control_);
  }

 private:
  struct Control {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool device_present = true;
    std::expected<InputConfig, std::string> config;
    std::optional<std::string> build_error, play_error, pause_error;
    int builds = 0, plays = 0, pauses = 0;
    int plays_before_error = 0;
    std::optional<InputConfig> built_config;
    bool playing = false;
    bool in_callback = false;
    bool ending = false;
    std::deque<std::vector<float>> queue;
    std::optional<std::string> pending_error;
  };

  class Stream final : public AudioInputStream {
   public:
    Stream(std::shared_ptr<Control> control, AudioDataCallback on_data, AudioErrorCallback on_error)
        : control_(std::move(control)), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {
      audio_thread_ = std::thread([this] { run(); });
    }
    ~Stream() override {
      {
        std::lock_guard lock(control_->mutex);
        control_->ending = true;
        control_->playing = false;
        control_->queue.clear();
        control_->changed.notify_all();
      }
      audio_thread_.join();
    }

    std::expected<void, std::string> play() override {
      std::lock_guard lock(control_->mutex);
      ++control_->plays;
      if (control_->play_error && control_->plays > control_->plays_before_error) {
        return std::unexpected(*control_->play_error);
      }
      control_->playing = true;
      control_->changed.notify_all();
      return {};
    }

    // Like a real device, returns only once no data callback is running.
    std::expected<void, std::string> pause() override {
      std::unique_lock lock(control_->mutex);
      ++control_->pauses;
      if (control_->pause_error) return std::unexpected(*control_->pause_error);
      control_->playing = false;
      control_->queue.clear();
      control_->changed.notify_all();
      control_->changed.wait(lock, [&] { return !control_->in_callback; });
      return {};
    }

   private:
    void run() {
      std::unique_lock lock(control_->mutex);
      for (;;) {
        control_->changed.wait(lock, [&] {
          return control_->ending || control_->pending_error || (control_->playing && !control_->queue.empty());
        });
        if (control_->ending) return;
        control_->in_callback = true;
        if (control_->pending_error) {
          const std::string error = *std::exchange(control_->pending_error, std::nullopt);
          lock.unlock();
          on_error_(error);
        } else {
          const std::vector<float> block = std::move(control_->queue.front());
          control_->queue.pop_front();
          lock.unlock();
          on_data_(block);
        }
        lock.lock();
        control_->in_callback = false;
        control_->changed.notify_all();
      }
    }

    std::shared_ptr<Control> control_;
    AudioDataCallback on_data_;
    AudioErrorCallback on_error_;
    std::thread audio_thread_;
  };

  class Device final : public AudioInputDevice {
   public:
    explicit Device(std::shared_ptr<Control> control) : control_(std::move(control)) {}

    std::expected<InputConfig, std::string> default_input_config() override {
      std::lock_guard lock(control_->mutex);
      return control_->config;
    }

    std::expected<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(
        const InputConfig& config, AudioDataCallback on_data, AudioErrorCallback on_error) override {
      {
        std::lock_guard lock(control_->mutex);
        ++control_->builds;
        if (control_->build_error) return std::unexpected(*control_->build_error);
        control_->built_config = config;
      }
      return std::make_unique<Stream>(control_, std::move(on_data), std::move(on_error));
    }

   private:
    std::shared_ptr<Control> control_;
  };

  std::shared_ptr<Control> control_;
};

}  // namespace sprelo::testing
