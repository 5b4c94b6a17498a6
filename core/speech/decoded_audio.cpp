/*
 * Checks a format against the widest audio accepted and words the refusal; a value equal to a
 * limit, such as 8 channels or 384000 Hz, still passes.
 */
#include "core/speech/decoded_audio.h"

#include <format>

namespace sprelo {

std::optional<std::string> audio_format_refusal(std::uint32_t channels, std::uint32_t sample_rate) {
  if (channels <= AUDIO_MAX_CHANNELS && sample_rate <= AUDIO_MAX_RATE) return std::nullopt;
  return std::format("audio at {} Hz with a channel count of {} is beyond what Sprelo takes (at most {} Hz and {} "
                     "channels)",
                     sample_rate, channels, AUDIO_MAX_RATE, AUDIO_MAX_CHANNELS);
}

}  // namespace sprelo
