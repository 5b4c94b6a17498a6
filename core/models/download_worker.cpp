/*
 * Runs one model download on a thread of its own and reports it as JSON events.
 * start_model_download moves its arguments into a detached thread that runs model_download_worker.
 * The worker first claims the model's final path in a set shared by the whole process, so a second
 * worker for the same file blocks until the first one's claim is released at the end of its scope.
 * It then runs download_model_file with a progress callback paced by the environment's clock. On
 * success it adds the entry to the installed record, signals readiness and works out
 * selectability, and one done event is emitted on either path.
 */
#include "core/models/download_worker.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "core/models/installed.h"
#include "core/models/resolution.h"
#include "core/store/runtime_services.h"
#include "core/store/settings_file.h"

namespace sprelo {
namespace {

using Json = nlohmann::ordered_json;

// The double whose shortest decimal form is that of the float, so that the
// JSON shows the float's own digits (33.333332, not 33.33333206176758).
double as_written_float(float value) {
  char digits[32];
  // With no format given, to_chars writes the shortest digits that read back as the same float.
  const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
  double widened = value;
  // Reading those digits as a double gives the double whose shortest form is the same, for example
  // 33.333332. If the parse fails, `widened` keeps the plain widening.
  std::from_chars(std::begin(digits), written.ptr, widened);
  return widened;
}

// Indent -1 gives the one-line form with no spaces. With the replace handler, invalid UTF-8 in a
// string becomes U+FFFD instead of throwing.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The final files whose downloads are running in this process. A worker
// claims its model's file before it touches the staging file and waits while
// another worker holds the claim.
class DownloadClaims {
 public:
  void claim(const std::filesystem::path& file) {
    std::unique_lock lock(mutex_);
    // After each notify_all the predicate is checked again, so a thread woken by the release of
    // some other file goes back to waiting. Claims on different files never block each other.
    released_.wait(lock, [&] { return !claimed_.contains(file); });
    claimed_.insert(file);
  }
  void release(const std::filesystem::path& file) {
    {
      // The mutex is unlocked before notify_all, so the woken waiters can take it at once.
      std::lock_guard lock(mutex_);
      claimed_.erase(file);
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::filesystem::path> claimed_;
};

DownloadClaims& running_downloads() {
  // A function-local static, built on first use and shared by every worker thread.
  static DownloadClaims claims;
  return claims;
}

// The constructor blocks until the file is free, and the destructor gives it back. Copies are
// deleted so that each claim is released exactly once.
class DownloadClaim {
 public:
  explicit DownloadClaim(std::filesystem::path file) : file_(std::move(file)) { running_downloads().claim(file_); }
  ~DownloadClaim() { running_downloads().release(file_); }
  DownloadClaim(const DownloadClaim&) = delete;
  DownloadClaim& operator=(const DownloadClaim&) = delete;

 private:
  std::filesystem::path file_;
};

}  // namespace

DownloadProgress download_progress(std::string_view id, std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  DownloadProgress progress{.id = std::string(id), .downloaded = downloaded, .total = total, .percent = {}};
  if (total && *total > 0) {
    // For example, 50 of 150 bytes gives 33.33…, stored as the float 33.333332. A `downloaded`
    // above the total is clamped to 100, and a total of 0 or none leaves the percent as none.
    const double percent = static_cast<double>(downloaded) * 100.0 / static_cast<double>(*total);
    progress.percent = static_cast<float>(std::min(percent, 100.0));
  }
  return progress;
}

std::string download_progress_json(const DownloadProgress& progress) {
  // Absent values are written as null, so the four keys always appear, in this order, because
  // ordered_json keeps insertion order.
  Json payload = {{"id", progress.id}, {"downloaded", progress.downloaded}, {"total", nullptr}, {"percent", nullptr}};
  if (progress.total) payload["total"] = *progress.total;
  if (progress.percent) payload["percent"] = as_written_float(*progress.percent);
  return compact(payload);
}

std::string download_done_json(const DownloadDone& done) {
  Json payload = {{"id", done.id}, {"ok", done.ok}, {"error", nullptr}, {"selectable", done.selectable}};
  if (done.error) payload["error"] = *done.error;
  return compact(payload);
}

bool download_selectable(const std::filesystem::path& data_dir, const CatalogEntry& entry, bool select) {
  if (!select) return false;
  const auto loaded = load_settings(data_dir);
  // When the settings fail to load the model is never selectable, whatever the model is.
  if (!loaded || !entry.is_speech()) return false;
  if (entry.language_kind != LanguageKind::EnglishOnly) return true;
  const Settings& settings = loaded->settings;
  return settings.primary_language == Language::English &&
         settings.secondary_language.value_or(Language::English) == Language::English;
}

void model_download_worker(EventSink& events, const std::filesystem::path& data_dir, const CatalogEntry& entry,
                           bool select, const DownloadEnvironment& environment) {
  // No progress event in the first 100 ms: a model already in place reports only its end.
  std::chrono::steady_clock::time_point last_event = environment.clock();
  const std::filesystem::path folder = models_dir(data_dir);
  // The path is normalized so that two spellings of one file give the same claim. It is taken
  // before anything touches the staging file and held until the done event has been emitted.
  const DownloadClaim claim((folder / entry.file).lexically_normal());
  const DownloadProgressFn progress = [&](std::uint64_t downloaded, std::uint64_t total) {
    const auto now = environment.clock();
    // An event is emitted only once 100 ms have passed since the previous one, or since the worker
    // started. For example, calls at 50, 120 and 180 ms emit only at 120 ms.
    if (now - last_event < DOWNLOAD_PROGRESS_INTERVAL) return;
    last_event = now;
    events.emit(DOWNLOAD_PROGRESS_EVENT, download_progress_json(download_progress(entry.id, downloaded, total)));
  };
  const DownloadOutcome outcome = download_model_file(folder, entry, progress, environment);

  // The outcome's message is set here on every path, so `error` is none only when the outcome is
  // Downloaded.
  DownloadDone done{.id = std::string(entry.id), .ok = false, .error = download_error_message(outcome),
                    .selectable = false};
  if (std::holds_alternative<Downloaded>(outcome)) {
    // The model is in place either way.
    (void)update_installed_manifest(folder, [&](Installed& record) { record_installed_model(record, entry); });
    signal_model_ready();
    done.ok = true;
    // Selectability is worked out only for a file that is in place; on failure it stays false.
    done.selectable = download_selectable(data_dir, entry, select);
  }
  events.emit(DOWNLOAD_DONE_EVENT, download_done_json(done));
}

void start_model_download(std::shared_ptr<EventSink> events, std::filesystem::path data_dir,
                          const CatalogEntry& entry, bool select, DownloadEnvironment environment) noexcept {
  // The entry is copied into the thread, and the shared_ptr keeps the sink alive for as long as
  // the detached thread runs.
  std::thread([events = std::move(events), data_dir = std::move(data_dir), entry, select,
               environment = std::move(environment)] {
    model_download_worker(*events, data_dir, entry, select, environment);
  }).detach();
}

}  // namespace sprelo
