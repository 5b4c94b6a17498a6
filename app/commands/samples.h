#pragma once
// The two sample clips that ship inside the program, one Urdu and one Arabic
// sentence, and the sample card's commands over them: their texts, a clip as
// a data URL for the page to play, and a clip written by a speech model
// installed on this computer with the share of its words that came out right.
// A decode loads a model of its own and frees it again, so it never touches
// the runtime's engine and may run while the user dictates.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/environment.h"
#include "core/store/settings.h"

namespace sprelo {

struct SampleClip {
  std::string_view code;               // two lower-case letters
  std::string_view said;               // exactly the words spoken, UTF-8
  std::span<const std::uint8_t> wav;   // the whole WAV file: 16-bit PCM, mono, 16,000 Hz
};

// "ur" then "ar".
std::span<const SampleClip> sample_clips();

// The clip of exactly that code, or null.
const SampleClip* sample_for_code(std::string_view code);

// "data:audio/wav;base64,{}" of the clip's whole file, or "no sample for {}"
// with the code as given.
std::expected<std::string, std::string> sample_clip_wav(std::string_view code);

struct SampleDecodeResult {
  std::string text;
  std::uint64_t matched = 0;  // words of the clip's text written right
  std::uint64_t total = 0;    // words of the clip's text

  bool operator==(const SampleDecodeResult&) const = default;
};

// What the sample decode refuses with when no multilingual model file exists.
inline constexpr std::string_view NO_SAMPLE_MODEL = "No speech model on this computer can write this sample yet.";

// The multilingual catalog model files a sample decode tries, in order, each
// once: the model resolution of the settings (the pinned file first), the
// same on Auto, the Auto ladder's files in the models folder, then the best
// multilingual model shipped beside the program.
std::vector<std::filesystem::path> sample_model_candidates(const ModelEnvironment& environment,
                                                           const Settings& settings);

// Writes the clip with the first candidate that loads, without a prompt, and
// cleans the text with the rules pass alone (the settings' three switches, no
// custom words). Fails with "no sample for {}", NO_SAMPLE_MODEL, the last
// model-load failure when none loads, or the transcription's failure.
// Blocking: it loads a model and decodes seconds of audio.
std::expected<SampleDecodeResult, std::string> decode_sample_clip(const ModelEnvironment& environment,
                                                                  std::string_view code);

}  // namespace sprelo
