#include "app/voice_note_decode.h"

#include <format>
#include <string_view>
#include <variant>

#include "app/ogg_opus.h"
#include "core/os/os.h"
#include "core/speech/wav.h"
#include "core/text/ascii.h"

namespace sprelo {
namespace {

constexpr std::string_view NOT_A_LOCAL_FILE = "a voice note must be a file on this computer, given by its full path";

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
  // When it cannot either, the reader's reason says more than the system's.
  auto decoded = decode_audio_file(media_decoder, path);
  if (!decoded) return std::unexpected(std::move(std::get<std::string>(start.error())));
  return decoded;
}

}  // namespace

std::expected<DecodedAudio, std::string> decode_voice_note_file(const std::filesystem::path& path,
                                                                MediaDecoder& media_decoder) {
  // The system's decoder would open a share or a URL as readily as a file,
  // fetching from the network for whatever page asked.
  if (!is_local_absolute_path(path)) return std::unexpected(std::string(NOT_A_LOCAL_FILE));
  const std::string extension = extension_of(path);
  if (equals_ignoring_ascii_case(extension, "wav")) return decode_wav(path, media_decoder);
  if (equals_ignoring_ascii_case(extension, "ogg") || equals_ignoring_ascii_case(extension, "opus")) {
    return decode_ogg_opus(path);
  }
  return decode_audio_file(media_decoder, path);
}

}  // namespace sprelo
