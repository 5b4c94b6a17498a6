// The audio host over miniaudio. Its implementation is compiled once, in
// core/miniaudio_impl.cpp; this file only uses its declarations.

#include <miniaudio.h>

#include <atomic>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/speech/audio_host.h"

namespace sprelo {

// The return after the switch covers a value outside the enumeration, such as one made by a cast.
std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8:
      return "u8";
    case SampleFormat::I16:
      return "i16";
    case SampleFormat::I24:
      return "i24";
    case SampleFormat::I32:
      return "i32";
    case SampleFormat::F32:
      return "f32";
    case SampleFormat::Other:
      return "other";
  }
  return "other";
}

namespace {

using ContextHandle = std::shared_ptr<ma_context>;

// Every failure value in this file carries the library's own text for the result code.
std::string describe(ma_result result) { return ma_result_description(result); }

// Opens a context that tries the given backends in the order listed. On failure the unique_ptr
// frees the unopened context and null is returned; on success the shared handle uninitialises and
// deletes it when its last holder goes, so a device or stream keeps the context alive after the
// host that opened it is gone.
ContextHandle open_context(std::span<const ma_backend> backends) {
  auto context = std::make_unique<ma_context>();
  if (ma_context_init(backends.data(), static_cast<ma_uint32>(backends.size()), nullptr, context.get()) != MA_SUCCESS) {
    return nullptr;
  }
  return ContextHandle(context.release(), [](ma_context* opened) {
    ma_context_uninit(opened);
    delete opened;
  });
}

// A device that reports 0 or "unknown" accepts anything; miniaudio then opens
// it in its own defaults, which are these, and so they are what we report.
constexpr std::uint16_t LIBRARY_DEFAULT_CHANNELS = 2;
constexpr std::uint32_t LIBRARY_DEFAULT_SAMPLE_RATE = 48000;

// An unknown format is reported as F32, the format every stream here is opened in; any format
// without a SampleFormat of its own becomes Other.
SampleFormat sample_format_of(ma_format format) {
  switch (format) {
    case ma_format_u8:
      return SampleFormat::U8;
    case ma_format_s16:
      return SampleFormat::I16;
    case ma_format_s24:
      return SampleFormat::I24;
    case ma_format_s32:
      return SampleFormat::I32;
    case ma_format_f32:
    case ma_format_unknown:
      return SampleFormat::F32;
    default:
      return SampleFormat::Other;
  }
}

// A capture device whose audio-thread callbacks find this object through pUserData, so the object
// must keep one address once init has run; build_input_stream makes it on the heap and only then
// initialises it.
class MiniaudioStream final : public AudioInputStream {
 public:
  MiniaudioStream(ContextHandle context, AudioDataCallback on_data, AudioErrorCallback on_error)
      : context_(std::move(context)), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

  // Setting pause_requested_ first makes the stopped notification that uninitialising can raise
  // count as a requested stop rather than an error; a device whose init failed is not torn down.
  ~MiniaudioStream() override {
    if (initialised_) {
      pause_requested_.store(true);
      ma_device_uninit(&device_);
    }
  }

  MiniaudioStream(const MiniaudioStream&) = delete;
  MiniaudioStream& operator=(const MiniaudioStream&) = delete;

  // The device keeps a pointer to this object, so it is set up in place.
  ma_result init(const InputConfig& config) {
    ma_device_config device_config = ma_device_config_init(ma_device_type_capture);
    device_config.capture.pDeviceID = nullptr;  // the system default, followed when it changes
    // The stream is opened in f32 whatever the device's native format, and miniaudio converts to
    // it.
    device_config.capture.format = ma_format_f32;
    device_config.capture.channels = config.channels;
    device_config.sampleRate = config.sample_rate;
    device_config.dataCallback = &MiniaudioStream::deliver;
    device_config.notificationCallback = &MiniaudioStream::notify;
    device_config.pUserData = this;
    const ma_result result = ma_device_init(context_.get(), &device_config, &device_);
    // Remembered so the destructor uninitialises only a device that was set up.
    initialised_ = result == MA_SUCCESS;
    return result;
  }

  std::expected<void, std::string> play() override {
    // Cleared before the start, so any stop that follows without a pause is reported as an error.
    pause_requested_.store(false);
    if (const ma_result result = ma_device_start(&device_); result != MA_SUCCESS) {
      return std::unexpected(describe(result));
    }
    return {};
  }

  std::expected<void, std::string> pause() override {
    // Set before the stop, so the stopped notification this stop raises is not reported as an
    // error.
    pause_requested_.store(true);
    if (const ma_result result = ma_device_stop(&device_); result != MA_SUCCESS) {
      return std::unexpected(describe(result));
    }
    return {};
  }

 private:
  // Runs on miniaudio's audio thread; without input there is nothing to hand over. The block holds
  // frames times capture channels floats, so 480 stereo frames give 960.
  static void deliver(ma_device* device, void* /*output*/, const void* input, ma_uint32 frame_count) {
    if (input == nullptr) return;
    auto* self = static_cast<MiniaudioStream*>(device->pUserData);
    self->on_data_(std::span(static_cast<const float*>(input), std::size_t{frame_count} * device->capture.channels));
  }

  // miniaudio has no error callback of its own: a stream that fails stops by
  // itself, and a stop nobody asked for is the error.
  static void notify(const ma_device_notification* notification) {
    // Only stops matter; every other notification is ignored.
    if (notification->type != ma_device_notification_type_stopped) return;
    auto* self = static_cast<MiniaudioStream*>(notification->pDevice->pUserData);
    if (!self->pause_requested_.load()) self->on_error_("the input device stopped on its own");
  }

  ContextHandle context_;
  AudioDataCallback on_data_;
  AudioErrorCallback on_error_;
  // Starts true: a stream that has never played counts as paused, so a stop before the first play
  // raises no error.
  std::atomic<bool> pause_requested_{true};
  bool initialised_ = false;
  // Lives inside the object, which is why the object must not move after init.
  ma_device device_{};
};

class MiniaudioDevice final : public AudioInputDevice {
 public:
  explicit MiniaudioDevice(ContextHandle context) : context_(std::move(context)) {}

  // A null device ID asks for the default capture device.
  std::expected<InputConfig, std::string> default_input_config() override {
    ma_device_info info{};
    if (const ma_result result = ma_context_get_device_info(context_.get(), ma_device_type_capture, nullptr, &info);
        result != MA_SUCCESS) {
      return std::unexpected(describe(result));
    }
    const auto formats = std::span(info.nativeDataFormats, info.nativeDataFormatCount);
    if (formats.empty()) return std::unexpected(std::string("the device reported no format"));
    // The shared-mode format comes first on WASAPI; exclusive-mode formats are not ours to use.
    const auto* chosen = &formats.front();
    for (const auto& format : formats) {
      if ((format.flags & MA_DATA_FORMAT_FLAG_EXCLUSIVE_MODE) == 0) {
        chosen = &format;
        break;
      }
    }
    // Zeros mean the device takes anything, so the library defaults are reported: a format of 0
    // channels at 0 Hz reads as 2 channels at 48000 Hz.
    return InputConfig{
        .channels = static_cast<std::uint16_t>(chosen->channels != 0 ? chosen->channels : LIBRARY_DEFAULT_CHANNELS),
        .sample_rate = chosen->sampleRate != 0 ? chosen->sampleRate : LIBRARY_DEFAULT_SAMPLE_RATE,
        .sample_format = sample_format_of(chosen->format),
    };
  }

  std::expected<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(
      const InputConfig& config, AudioDataCallback on_data, AudioErrorCallback on_error) override {
    // The stream takes its own share of the context, and init runs after make_unique so the device
    // sees the stream's final address.
    auto stream = std::make_unique<MiniaudioStream>(context_, std::move(on_data), std::move(on_error));
    // On failure the unique_ptr destroys the stream, and since initialised_ is false nothing is
    // uninitialised.
    if (const ma_result result = stream->init(config); result != MA_SUCCESS) {
      return std::unexpected(describe(result));
    }
    return stream;
  }

 private:
  ContextHandle context_;
};

class MiniaudioHost final : public AudioHost {
 public:
  explicit MiniaudioHost(std::vector<ma_backend> backends) : backends_(std::move(backends)) {}

  // Each call opens its own context, which the returned device keeps. Null comes back when no
  // backend opens or it lists no capture device; the list only proves one exists, and the device
  // always uses the system default.
  std::unique_ptr<AudioInputDevice> default_input_device() override {
    ContextHandle context = open_context(backends_);
    if (context == nullptr) return nullptr;
    ma_device_info* capture_devices = nullptr;
    ma_uint32 capture_count = 0;
    if (ma_context_get_devices(context.get(), nullptr, nullptr, &capture_devices, &capture_count) != MA_SUCCESS ||
        capture_count == 0) {
      return nullptr;
    }
    return std::make_unique<MiniaudioDevice>(std::move(context));
  }

 private:
  // The backends in priority order, handed to every context this host opens.
  std::vector<ma_backend> backends_;
};

}  // namespace

// The null backend is left out: its silent device is not a microphone, and
// recording from it would look like a muted one.
std::unique_ptr<AudioHost> system_audio_host() {
#if defined(_WIN32)
  return std::make_unique<MiniaudioHost>(std::vector{ma_backend_wasapi});
#else
  // PulseAudio is tried first and ALSA only when PulseAudio cannot be opened.
  return std::make_unique<MiniaudioHost>(std::vector{ma_backend_pulseaudio, ma_backend_alsa});
#endif
}

std::unique_ptr<AudioHost> silent_audio_host() {
  return std::make_unique<MiniaudioHost>(std::vector{ma_backend_null});
}

}  // namespace sprelo
