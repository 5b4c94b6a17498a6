/*
 * Runs one settings read through newest_settings_then and builds the ModelChoiceRead inside its
 * callback, so the engine's model choice is published while that callback runs.
 */
#include "app/runtime/model_choice_read.h"

#include <utility>

#include "core/models/resolution.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"

namespace sprelo {

std::expected<ModelChoiceRead, EngineError> read_model_choice(const std::filesystem::path& data_dir,
                                                              std::optional<WriteCount> seen) {
  // Set on both the failure and the success path of the callback, then moved out as the result.
  std::optional<std::expected<ModelChoiceRead, EngineError>> read;
  newest_settings_then(data_dir, seen, [&](std::expected<CountedSettings, EngineError> newest) {
    if (!newest) {
      publish_engine_model_choice(
          EngineModelChoice{.model = std::nullopt, .stt_threads = std::nullopt, .unread = true});
      read = std::unexpected(std::move(newest.error()));
      return;
    }
    Settings& settings = newest->record;
    std::optional<std::filesystem::path> model = resolve_model_to_load(settings, data_dir);
    if (model) {
      publish_engine_model_choice(EngineModelChoice{.model = settings.model, .stt_threads = settings.stt_threads});
    }
    // A read without a model still carries its write count, which the caller passes back as `seen`
    // for the next read.
    read = ModelChoiceRead{std::move(settings), newest->writes, std::move(model)};
  });
  return std::move(*read);
}

}  // namespace sprelo
