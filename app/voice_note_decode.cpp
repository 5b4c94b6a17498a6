#include "app/voice_note_decode.h"

#include <format>
#include <string_view>
#include <variant>

#include "app/ogg_opus.h"
#include "core/speech/wav.h"
#include "core/text/ascii.h"

namespace sprelo {
namespace {

// The part of the file name after its last dot; empty when there is none.
std::string extension_of(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string{} : name.substr(dot + 1);
}

std::expected<DecodedAudio, std::string> decode_wav(const std::filesystem::path& path, MediaDecoder& media_decoder) {
  auto start = read_wav_file_start(path, VOICE_NOTE_SECONDS);
  if (start) {
    return DecodedAudio{.samples = std::move(start->audio.samples),
                        .channels = start->audio.channels,
                        .sample_rate = start->audio.sample_rate,
                        .truncated = start->truncated};
  }
  if (const auto* error = std::get_if<std::error_code>(&start.error())) {
    return std::unexpected(std::format("cannot read this file ({})", error->message()));
  }
  // The WAV reader takes 16-bit PCM only; the system may still play the file.
  return decode_audio_file(media_decoder, path);
}

}  // namespace

std::expected<DecodedAudio, std::string> decode_voice_note_file(const std::filesystem::path& path,
                                                                MediaDecoder& media_decoder) {
  const std::string extension = extension_of(path);
  if (equals_ignoring_ascii_case(extension, "wav")) return decode_wav(path, media_decoder);
  if (equals_ignoring_ascii_case(extension, "ogg") || equals_ignoring_ascii_case(extension, "opus")) {
    return decode_ogg_opus(path);
  }
  return decode_audio_file(media_decoder, path);
}

}  // namespace sprelo
