#pragma once
// Speech-to-text with whisper.cpp on the CPU. A WhisperModel is one loaded
// model, shared by counted reference: every holder keeps it alive, and the
// last one to let go frees it.

#include <expected>
#include <filesystem>
#include <memory>

#include "core/outcomes.h"

struct whisper_context;

namespace sprelo {

using WhisperModel = std::shared_ptr<whisper_context>;

// Loads a whisper model file for the CPU. Errors are of kind Stt.
std::expected<WhisperModel, EngineError> load_whisper_model(const std::filesystem::path& path);

// True when the model's vocabulary is the multilingual one.
bool model_is_multilingual(const WhisperModel& model);

}  // namespace sprelo
