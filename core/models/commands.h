#pragma once
// The model manager's commands besides the list: pinning a downloaded model
// or returning to Auto, deleting a model (never the one dictation depends
// on), checking a model file's SHA-256, and starting a download. Each reads
// the settings, the folders and the catalog afresh and keeps no state; every
// failure is a plain English text for the page.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/event_sink.h"
#include "core/models/apply_settings.h"
#include "core/models/download.h"
#include "core/models/environment.h"
#include "core/models/installed.h"

namespace sprelo {

// The result of verify_model.
struct IntegrityReport {
  std::string id;  // as the page sent it
  Integrity integrity = Integrity::Missing;

  bool operator==(const IntegrityReport&) const = default;
};

// Pins the model's file in the settings through `apply_settings` and then,
// whatever that gave, opens the model gate for a runtime still waiting for a
// model. Fails with "unknown model id: {}", "{} is not fully downloaded yet.
// Download it before selecting it", the settings' load failure, or the
// failure of `apply_settings`.
std::expected<SaveOutcome, std::string> select_model(const ModelEnvironment& environment,
                                                     const ApplySettings& apply_settings, std::string_view id);

// Unpins the model (Auto decides again) through `apply_settings`. Fails with
// the settings' load failure or the failure of `apply_settings`.
std::expected<SaveOutcome, std::string> use_auto_model(const ModelEnvironment& environment,
                                                       const ApplySettings& apply_settings);

// Deletes the model's file from the models folder and its line from
// "installed.json", unless the settings pin it or it is the last Auto
// candidate on disk. A file already gone is no error. Fails with "unknown
// model id: {}", "{} is the model Sprelo is set to use. Choose a different one
// first", "{} is the only model Sprelo can still use on Auto. ...", "could not
// delete {}: {}", the settings' load failure or the record's save failure.
std::expected<void, std::string> remove_model(const ModelEnvironment& environment, std::string_view id);

// The deep integrity (SHA-256 of the whole file) of the model's file in the
// models folder; reads up to gigabytes, so it belongs off the main thread.
// Fails with "unknown model id: {}".
std::expected<IntegrityReport, std::string> verify_model(const ModelEnvironment& environment, std::string_view id);

// Starts the model's download on a thread of its own and returns at once;
// the page follows it through `events`. Fails with "unknown model id: {}".
std::expected<void, std::string> download_model(const ModelEnvironment& environment,
                                                std::shared_ptr<EventSink> events,
                                                const DownloadEnvironment& download, std::string_view id,
                                                bool select);

}  // namespace sprelo
