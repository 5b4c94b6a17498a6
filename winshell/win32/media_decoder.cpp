// Media Foundation behind the media decoder seam: a synchronous source reader
// of the file whose first audio stream is handed out as 16-bit PCM. COM
// objects are held by ComPtr, so each is released on every way out.

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <format>
#include <memory>
#include <utility>

#include "winshell/media_decode.h"
#include "winshell/win32/system_message.h"

namespace sprelo {
namespace {

using Microsoft::WRL::ComPtr;

static_assert(MF_VERSION == 0x20070, "Media Foundation is started with the version of Windows 7 and later");
static_assert(MEDIA_TYPE_CHANGED == MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED);
static_assert(MEDIA_END_OF_STREAM == MF_SOURCE_READERF_ENDOFSTREAM);

constexpr DWORD FIRST_AUDIO_STREAM = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
constexpr DWORD ALL_STREAMS = static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS);

std::unexpected<MediaResult> failure(HRESULT result) { return std::unexpected(static_cast<MediaResult>(result)); }

class Win32MediaBuffer final : public MediaBuffer {
 public:
  explicit Win32MediaBuffer(ComPtr<IMFMediaBuffer> buffer) : buffer_(std::move(buffer)) {}

  std::expected<std::span<const std::uint8_t>, MediaResult> lock() override {
    BYTE* bytes = nullptr;
    DWORD length = 0;
    if (const HRESULT locked = buffer_->Lock(&bytes, nullptr, &length); FAILED(locked)) return failure(locked);
    return std::span<const std::uint8_t>(bytes, length);
  }

  MediaResult unlock() override { return buffer_->Unlock(); }

 private:
  ComPtr<IMFMediaBuffer> buffer_;
};

class Win32MediaSample final : public MediaSample {
 public:
  explicit Win32MediaSample(ComPtr<IMFSample> sample) : sample_(std::move(sample)) {}

  std::expected<std::unique_ptr<MediaBuffer>, MediaResult> convert_to_contiguous_buffer() override {
    ComPtr<IMFMediaBuffer> buffer;
    if (const HRESULT converted = sample_->ConvertToContiguousBuffer(&buffer); FAILED(converted)) {
      return failure(converted);
    }
    return std::make_unique<Win32MediaBuffer>(std::move(buffer));
  }

 private:
  ComPtr<IMFSample> sample_;
};

class Win32MediaSourceReader final : public MediaSourceReader {
 public:
  explicit Win32MediaSourceReader(ComPtr<IMFSourceReader> reader) : reader_(std::move(reader)) {}

  MediaResult deselect_all_streams() override { return reader_->SetStreamSelection(ALL_STREAMS, FALSE); }

  MediaResult select_first_audio_stream() override { return reader_->SetStreamSelection(FIRST_AUDIO_STREAM, TRUE); }

  MediaResult create_pcm16_media_type() override {
    ComPtr<IMFMediaType> type;
    HRESULT result = MFCreateMediaType(&type);
    if (SUCCEEDED(result)) result = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(result)) result = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    if (SUCCEEDED(result)) result = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    if (SUCCEEDED(result)) pcm16_ = std::move(type);
    return result;
  }

  MediaResult set_current_media_type() override {
    return reader_->SetCurrentMediaType(FIRST_AUDIO_STREAM, nullptr, pcm16_.Get());
  }

  std::expected<MediaAudioFormat, MediaResult> current_audio_format() override {
    ComPtr<IMFMediaType> type;
    UINT32 channels = 0;
    UINT32 rate = 0;
    HRESULT result = reader_->GetCurrentMediaType(FIRST_AUDIO_STREAM, &type);
    if (SUCCEEDED(result)) result = type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
    if (SUCCEEDED(result)) result = type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
    if (FAILED(result)) return failure(result);
    return MediaAudioFormat{channels, rate};
  }

  std::expected<MediaRead, MediaResult> read_sample() override {
    DWORD flags = 0;
    ComPtr<IMFSample> sample;
    if (const HRESULT read = reader_->ReadSample(FIRST_AUDIO_STREAM, 0, nullptr, &flags, nullptr, &sample);
        FAILED(read)) {
      return failure(read);
    }
    // After an error the reader must not be called again: a read that
    // reports one without failing ends the decoding instead of being retried.
    if (flags & MF_SOURCE_READERF_ERROR) return failure(E_FAIL);
    MediaRead result{.flags = flags, .sample = nullptr};
    if (sample) result.sample = std::make_unique<Win32MediaSample>(std::move(sample));
    return result;
  }

 private:
  ComPtr<IMFSourceReader> reader_;
  ComPtr<IMFMediaType> pcm16_;
};

class Win32MediaDecoder final : public MediaDecoder {
 public:
  bool initialize_apartment() override { return SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }

  void release_apartment() override { CoUninitialize(); }

  MediaResult startup() override { return MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET); }

  void shutdown() override { MFShutdown(); }

  std::expected<std::unique_ptr<MediaSourceReader>, MediaResult> open_reader(
      const std::filesystem::path& path) override {
    ComPtr<IMFSourceReader> reader;
    if (const HRESULT opened = MFCreateSourceReaderFromURL(path.c_str(), nullptr, &reader); FAILED(opened)) {
      return failure(opened);
    }
    if (!reader) return nullptr;
    return std::make_unique<Win32MediaSourceReader>(std::move(reader));
  }

  std::string describe(MediaResult result) override {
    const auto code = static_cast<std::uint32_t>(result);
    std::string message = system_message(code);
    if (message.empty()) return std::format("error {:#010x}", code);
    return message;
  }
};

}  // namespace

std::unique_ptr<MediaDecoder> system_media_decoder() { return std::make_unique<Win32MediaDecoder>(); }

}  // namespace sprelo
