#include "app/runtime/model_choice_read.h"

#include <utility>

#include "core/models/resolution.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"

namespace sprelo {

std::expected<ModelChoiceRead, EngineError> read_model_choice(const std::filesystem::path& data_dir) {
  std::optional<std::expected<ModelChoiceRead, EngineError>> read;
  load_settings_then(data_dir, [&](std::expected<LoadedSettings, EngineError> loaded) {
    if (!loaded) {
      publish_engine_model_choice(
          EngineModelChoice{.model = std::nullopt, .stt_threads = std::nullopt, .unread = true});
      read = std::unexpected(std::move(loaded.error()));
      return;
    }
    std::optional<std::filesystem::path> model = resolve_model_to_load(loaded->settings, data_dir);
    if (model) {
      publish_engine_model_choice(
          EngineModelChoice{.model = loaded->settings.model, .stt_threads = loaded->settings.stt_threads});
    }
    read = ModelChoiceRead{std::move(loaded->settings), std::move(model)};
  });
  return std::move(*read);
}

}  // namespace sprelo
