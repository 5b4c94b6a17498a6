#pragma once
// The voice-activity check: the Silero model carried inside the program,
// installed into the data directory and run through whisper.cpp. It tells
// whether a capture holds speech; a missing or broken model is reported as an
// error text so that the caller can go on without the check.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct whisper_vad_context;

namespace sprelo {

inline constexpr std::string_view VAD_MODEL_FILE = "ggml-silero-v6.2.0.bin";
inline constexpr std::uintmax_t VAD_MODEL_BYTES = 885098;
inline constexpr float VAD_THRESHOLD = 0.5f;
inline constexpr int VAD_MIN_SPEECH_MS = 250;

struct VadContextFree {
  void operator()(whisper_vad_context* context) const;
};

// A loaded voice-activity model; one check at a time may use it.
using VadModel = std::unique_ptr<whisper_vad_context, VadContextFree>;

// The result of one check.
struct VadReport {
  float max_prob = 0.0f;     // highest per-frame speech probability; 0 without frames
  std::int32_t segments = 0;  // speech segments found
  float speech_ms = 0.0f;    // total length of the segments
  float took_ms = 0.0f;      // wall time of the whole check
  bool has_speech = false;   // segments > 0
};

// Writes the embedded model to "vad/ggml-silero-v6.2.0.bin" in the data
// directory unless a file of the right size is already there, and gives its
// path. The bytes go to "vad/ggml-silero-v6.2.0.partial" first and are renamed
// into place, so a cut-off write never passes for the model.
std::expected<std::filesystem::path, std::string> install_vad_model(const std::filesystem::path& data_dir);

// Installs and loads the model for two CPU threads. Errors:
// "staging the model failed: {}", "model path is not UTF-8: {}",
// "loading the model failed: {}".
std::expected<VadModel, std::string> load_vad(const std::filesystem::path& data_dir);

// Checks 16 kHz mono samples for speech. Errors: "detect_speech failed: {}",
// "segments_from_probabilities failed: {}".
std::expected<VadReport, std::string> detect_speech(VadModel& model, std::span<const float> samples);

}  // namespace sprelo
