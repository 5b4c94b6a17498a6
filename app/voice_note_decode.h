#pragma once
// A dropped voice note decoded by the format its file name says: WAV through
// the WAV reader, Ogg Opus through our own decoder, everything else (and a WAV
// the WAV reader refuses, such as 24-bit samples) through the system's media
// decoder. Each keeps only the first five minutes. Only a file on this
// computer named by its full path is decoded at all.

#include <expected>
#include <filesystem>
#include <string>

#include "core/speech/decoded_audio.h"
#include "winshell/media_decode.h"

namespace sprelo {

// The first five minutes of the note at `path`, or the decoder's message
// text; a file that cannot be read gives "cannot read this file ({})", a WAV
// that neither the WAV reader nor the system decodes the WAV reader's reason,
// and a path that is not a local file's full path (a share, a device, a URL)
// "a voice note must be a file on this computer, given by its full path".
std::expected<DecodedAudio, std::string> decode_voice_note_file(const std::filesystem::path& path,
                                                                MediaDecoder& media_decoder);

}  // namespace sprelo
