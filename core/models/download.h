#pragma once
// Downloading one catalog model into a models folder: resumed with a Range
// request from the staging file an earlier attempt left, retried with growing
// pauses, and moved to the model's own name only once its SHA-256 digest
// equals the catalog's. The final file is never written directly, so a file
// under a model's name is always complete.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/clock.h"
#include "core/models/catalog.h"

namespace sprelo {

// The public model host that serves every catalog model.
inline constexpr std::string_view MODEL_HOST_ORIGIN = "https://huggingface.co";

// What a download reaches outside itself. Tests point `host_origin` at a
// server on 127.0.0.1 and give a clock, a pause and a stall limit of their own.
struct DownloadEnvironment {
  std::string host_origin{MODEL_HOST_ORIGIN};  // scheme and host of the download addresses, no "/" after it
  MonotonicClock clock = std::chrono::steady_clock::now;  // paces the progress events
  Sleeper sleep = sleep_on_this_thread;                   // the pauses between attempts
  // An answer that sends nothing (less than a byte a second) for this long
  // fails its attempt, which is then retried from where the staging file ends.
  std::chrono::seconds stall_limit{60};
};

// The address of the entry's file: the origin, "/", the repository,
// "/resolve/main/" and the file name.
std::string download_address(std::string_view host_origin, const CatalogEntry& entry);

// The file a download grows before it is verified: the final name with ".part" appended.
std::filesystem::path staging_path(const std::filesystem::path& final_path);

// The file is in place and verified (downloaded now, or found valid).
struct Downloaded {
  std::filesystem::path path;

  bool operator==(const Downloaded&) const = default;
};

// A local failure that ended the download at once, with the system's text.
struct DownloadIoFailure {
  std::string text;

  bool operator==(const DownloadIoFailure&) const = default;
};

// No address led to a verified file: one "{address}: {last error}" per address.
struct DownloadServerFailure {
  std::vector<std::string> texts;

  bool operator==(const DownloadServerFailure&) const = default;
};

using DownloadOutcome = std::variant<Downloaded, DownloadIoFailure, DownloadServerFailure>;

// Told the bytes of the staging file so far and the expected size of the
// whole file, after every piece written.
using DownloadProgressFn = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;

// How many attempts one address gets, and how many attempts in a row may end
// without adding a byte before the address is given up.
inline constexpr unsigned DOWNLOAD_MAX_ATTEMPTS = 60;
inline constexpr unsigned DOWNLOAD_MAX_FAILURES_WITHOUT_PROGRESS = 4;

// Downloads the entry's file into `folder` (created when missing). A final
// file that is already valid is kept without a request; one whose digest
// differs is deleted and downloaded again; one that cannot be read is left
// alone and the download ends with the read error. Pauses between attempts
// last 1, 2, 4 or 8 seconds, doubling with each attempt that added nothing.
// No byte beyond the catalog size is written. A staging file left from before
// this call that fails verification is deleted and fetched once more from its
// first byte; only a file this call wrote from its first byte is a checksum
// mismatch.
DownloadOutcome download_model_file(const std::filesystem::path& folder, const CatalogEntry& entry,
                                    const DownloadProgressFn& progress, const DownloadEnvironment& environment);

// The value of a "content-length" header when it is a plain decimal number
// (digits, an optional leading "+", no overflow); none otherwise.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// A text that starts with an http or https address, shortened to the host and
// what follows the first ": " after the path ("huggingface.co: http status:
// 404"), or to the host alone when there is no ": ". Other texts, and an
// address without a "/" after its host, come back unchanged.
std::string url_for_log(std::string_view text);

// The text shown for a failed download: "io: {}", or "the download servers did
// not finish sending it after several tries ({})" with each address's text
// shortened by url_for_log and joined with "; ". None for Downloaded.
std::optional<std::string> download_error_message(const DownloadOutcome& outcome);

}  // namespace sprelo
