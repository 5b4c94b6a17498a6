#pragma once
// Ogg Opus voice notes, such as voice messages saved from a messaging
// application, decoded to 48 kHz float samples. Decoding stops once the
// five-minute limit is reached, so a long file is never read to its end.

#include <expected>
#include <filesystem>
#include <string>

#include "core/speech/decoded_audio.h"

namespace sprelo {

// The first five minutes of the Ogg Opus file at `path` at 48,000 Hz, mono or
// stereo, or one of the texts: "cannot read this file ({})",
// "this is not a readable Ogg file ({})", "this file is empty",
// "this Ogg file is not Opus audio", "this Opus file has more than two channels",
// "Opus decoder: {}", "this Ogg file is damaged ({})",
// "this voice note has no audio in it".
std::expected<DecodedAudio, std::string> decode_ogg_opus(const std::filesystem::path& path);

}  // namespace sprelo
