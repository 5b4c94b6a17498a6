#pragma once
// The program's side of one whisper decode, kept apart from the decode itself
// so it can be checked without a model: the parameters passed in, and the
// reading of the segments that come back. Segment texts are joined byte for byte before
// the UTF-8 check, so a character split across two segments comes out whole.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/outcomes.h"
#include "core/speech/stt.h"
#include "core/text/languages.h"

struct whisper_context_params;
struct whisper_full_params;

namespace sprelo {

// whisper.cpp's parameters for loading a model onto the CPU: no graphics
// device, no flash attention, no token-level timestamps.
whisper_context_params whisper_cpu_context_params();

// What the program chooses for a decode; everything else keeps whisper.cpp's defaults.
struct DecodingChoices {
  int threads = 1;
  std::string language;                       // the two-letter code
  std::optional<std::string> initial_prompt;  // none when the caller's prompt is absent or blank

  bool operator==(const DecodingChoices&) const = default;
};

// The choices for a transcription, or an Stt error for a thread count below 1.
// A prompt is cut at a NUL character (whisper.cpp reads it up to one); a
// non-blank prompt is passed untrimmed.
std::expected<DecodingChoices, EngineError> decoding_choices(int threads, Language language,
                                                             std::optional<std::string_view> prompt);

// whisper.cpp's full-decoding parameters for the choices: its greedy defaults
// with best-of 1, no context carried between windows, no printing and blanks
// suppressed. The texts point into `choices`, which must outlive the result.
whisper_full_params whisper_decoding_params(const DecodingChoices& choices);

// One decoded segment as whisper.cpp hands it over.
struct SegmentReading {
  std::optional<std::string_view> text;  // the segment's bytes; none when whisper.cpp gave no text
  float no_speech_prob = 0.0f;
};

// The joined text with the no-speech range of the segments. A segment that is
// not valid text on its own is dropped; when there were segments and none was
// usable, the result is an Stt error.
std::expected<Transcript, EngineError> transcript_from_segments(std::span<const SegmentReading> segments);

}  // namespace sprelo
