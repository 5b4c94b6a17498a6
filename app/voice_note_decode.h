#pragma once
// A dropped voice note decoded by the format its file name says: WAV through
// the WAV reader, Ogg Opus through our own decoder, everything else (and a WAV
// the WAV reader refuses, such as 24-bit samples) through the system's media
// decoder. Each keeps only the first five minutes.

#include <expected>
#include <filesystem>
#include <string>

#include "core/speech/decoded_audio.h"
#include "winshell/media_decode.h"

namespace sprelo {

// The first five minutes of the note at `path`, or the decoder's message
// text; a file that cannot be read gives "cannot read this file ({})".
std::expected<DecodedAudio, std::string> decode_voice_note_file(const std::filesystem::path& path,
                                                                MediaDecoder& media_decoder);

}  // namespace sprelo
