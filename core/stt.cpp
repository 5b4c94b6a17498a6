#include "core/stt.h"

#include <ggml-backend.h>
#include <whisper.h>

#include <mutex>

namespace sprelo {
namespace {

// Debian's ggml finds its CPU backend as a plugin at run time; until the
// plugins are loaded every model load aborts.
void load_ggml_backends_once() {
  static std::once_flag loaded;
  std::call_once(loaded, [] { ggml_backend_load_all(); });
}

whisper_context_params cpu_context_params() {
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  params.flash_attn = false;
  params.gpu_device = 0;
  params.dtw_token_timestamps = false;
  return params;
}

}  // namespace

std::expected<WhisperModel, EngineError> load_whisper_model(const std::filesystem::path& path) {
  load_ggml_backends_once();
  whisper_context* context = whisper_init_from_file_with_params_no_state(path.c_str(), cpu_context_params());
  if (context == nullptr) {
    return std::unexpected(EngineError::stt("model load: Failed to create a new whisper context."));
  }
  return WhisperModel(context, whisper_free);
}

bool model_is_multilingual(const WhisperModel& model) { return whisper_is_multilingual(model.get()) != 0; }

}  // namespace sprelo
