#pragma once
// The runtime's one read of the settings it starts with: the record, the
// speech model it loads, and the engine's model choice made known to the
// settings writers before any of them can write again.

#include <expected>
#include <filesystem>
#include <optional>

#include "core/base/outcomes.h"
#include "core/store/settings.h"
#include "core/store/written_record.h"

namespace sprelo {

// The settings as taken, the writes of "settings.json" in this process they
// reflect, and the model file they load (none while no model is installed).
struct ModelChoiceRead {
  Settings settings;
  WriteCount writes = 0;
  std::optional<std::filesystem::path> model;
};

// Takes the settings as newest_settings does (the file read at the start,
// when `seen` is none; after a wait for a model, the record saved since, if
// any) and resolves the model they load. The choice is published before the
// settings writers' lock is let go: when a model resolves, its model and
// thread count, so that a model or thread count saved from then on is asked
// to restart and one saved before is in this read; when the settings cannot
// be read, the unread choice, so that anything saved from then on waits for
// a restart. Nothing is published while no model resolves.
std::expected<ModelChoiceRead, EngineError> read_model_choice(const std::filesystem::path& data_dir,
                                                              std::optional<WriteCount> seen);

}  // namespace sprelo
