#pragma once
// The thread that downloads one model for the settings window: it runs the
// download, records a finished model in "installed.json", opens the model
// gate for a runtime still waiting for its first model, and reports through
// two events: "model-download-progress" at most every 100 ms while bytes
// arrive and "model-download-done" exactly once at the end.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/event_sink.h"
#include "core/models/catalog.h"
#include "core/models/download.h"

namespace sprelo {

inline constexpr std::string_view DOWNLOAD_PROGRESS_EVENT = "model-download-progress";
inline constexpr std::string_view DOWNLOAD_DONE_EVENT = "model-download-done";

// The shortest time between two progress events of one download.
inline constexpr std::chrono::milliseconds DOWNLOAD_PROGRESS_INTERVAL{100};

// The payload of "model-download-progress".
struct DownloadProgress {
  std::string id;
  std::uint64_t downloaded = 0;        // bytes of the staging file so far
  std::optional<std::uint64_t> total;  // expected size of the whole file
  // min(downloaded × 100 ÷ total, 100); none when the total is none or 0.
  std::optional<float> percent;

  bool operator==(const DownloadProgress&) const = default;
};

// The progress record of a model, with its percentage worked out.
DownloadProgress download_progress(std::string_view id, std::uint64_t downloaded, std::optional<std::uint64_t> total);

// {"id":…,"downloaded":…,"total":…,"percent":…}, the percentage written as
// the shortest decimal that reads back as the same 32-bit float.
std::string download_progress_json(const DownloadProgress& progress);

// The payload of "model-download-done".
struct DownloadDone {
  std::string id;
  bool ok = false;                   // the file is in place and verified
  std::optional<std::string> error;  // download_error_message of a failure
  bool selectable = false;           // the page may select the model now

  bool operator==(const DownloadDone&) const = default;
};

// {"id":…,"ok":…,"error":…,"selectable":…}
std::string download_done_json(const DownloadDone& done);

// Whether the page may select a model that has just downloaded: it asked to
// (`select`), "settings.json" loads, the model is a speech model, and it is
// multilingual or every configured language is English.
bool download_selectable(const std::filesystem::path& data_dir, const CatalogEntry& entry, bool select);

// The download thread's body for the entry, into the folder "models" of the
// data directory. A second worker for the same model waits until the first
// has finished (then it finds the model in place), so two never write one
// staging file. A record that cannot be saved does not fail the download.
void model_download_worker(EventSink& events, const std::filesystem::path& data_dir, const CatalogEntry& entry,
                           bool select, const DownloadEnvironment& environment);

// Starts model_download_worker on a new detached thread and returns at once.
// The entry's texts must last as long as the program, as the catalog's do.
// A thread that cannot be started ends the program.
void start_model_download(std::shared_ptr<EventSink> events, std::filesystem::path data_dir,
                          const CatalogEntry& entry, bool select, DownloadEnvironment environment) noexcept;

}  // namespace sprelo
