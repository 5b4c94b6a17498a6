#pragma once
// The transcription upload to an OpenAI-compatible endpoint: a capture,
// encoded as a 16 kHz mono 16-bit WAV, sent as a multipart form to
// "/v1/audio/transcriptions". One request, never retried; every result becomes
// a ChatOutcome so that the caller can fall back to the local model.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/byo/client.h"
#include "core/net/http.h"

namespace sprelo {

// The samples (mono, 16,000 Hz) as a canonical 44-byte-header PCM WAV file of
// exactly 44 + 2 × n bytes. Each sample is clamped to -1..1, scaled by 32,767
// and truncated toward zero; NaN becomes 0.
std::vector<std::uint8_t> encode_wav(std::span<const float> samples);

// POSTs the WAV with the client's model, the language code when one is given,
// and response_format "json", and reads the answer's `text`: Text with the
// trimmed transcript, or Unreachable, RateLimited, AuthRejected, Protocol or Empty.
ChatOutcome transcribe_via_endpoint(const HttpAgent& agent, const EndpointClient& client,
                                    std::span<const std::uint8_t> wav, std::optional<std::string_view> language);

}  // namespace sprelo
