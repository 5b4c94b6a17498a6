#include "core/models/download.h"

#include <algorithm>
#include <charconv>
#include <expected>
#include <format>
#include <system_error>
#include <utility>

#include "core/models/sha256.h"
#include "core/net/http.h"
#include "core/os/os.h"
#include "core/text/ascii.h"

namespace sprelo {
namespace {

// One request may take an hour, body included: a large model on a slow line.
constexpr std::uint64_t REQUEST_TIMEOUT_MS = 3'600'000;
constexpr std::uint32_t MAX_REDIRECTS = 10;  // the host redirects to its file store
constexpr unsigned LONGEST_PAUSE_DOUBLINGS = 3;  // pauses stop growing at 8 seconds

std::uint64_t size_or_zero(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// A run of decimal digits only, without overflow.
std::optional<std::uint64_t> parse_decimal(std::string_view digits) {
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (failure != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The first byte a "content-range" value says its body starts at
// ("bytes 1048576-2097151/2097152" gives 1048576), or none.
std::optional<std::uint64_t> content_range_start(std::string_view value) {
  constexpr std::string_view UNIT = "bytes ";
  if (value.size() < UNIT.size() || !equals_ignoring_ascii_case(value.substr(0, UNIT.size()), UNIT)) {
    return std::nullopt;
  }
  value.remove_prefix(UNIT.size());
  const std::size_t dash = value.find('-');
  if (dash == value.npos) return std::nullopt;
  return parse_decimal(value.substr(0, dash));
}

// How one attempt at an address ended.
struct AttemptEnd {
  enum class Kind : std::uint8_t {
    Verify,   // the staging file is complete (or the server says so): check its digest
    Retry,    // a transient failure
    GiveUp,   // the address will not serve this file
  };
  Kind kind;
  std::string text;         // why, for Retry and GiveUp
  bool from_start = false;  // the attempt emptied the staging file and wrote it from its first byte
};

// Writes the body of a 200 or 206 answer into the staging file and reports
// progress; every other answer is judged by its head alone.
class StagingSink final : public HttpBodySink {
 public:
  StagingSink(const std::filesystem::path& staging, std::uint64_t start_size, const CatalogEntry& entry,
              const DownloadProgressFn& progress)
      : staging_(staging), start_size_(start_size), entry_(entry), progress_(progress) {}

  bool accept_head(const HttpHead& head) override {
    if (head.status != 200 && head.status != 206) return false;
    // A 206 continues the staging file only when it says it starts where the
    // file ends; any other body (a server that starts over at byte 0) is the
    // file from its beginning.
    const bool continues = head.status == 206 && start_size_ > 0 &&
                           head.header("content-range").and_then(content_range_start) == start_size_;
    const std::optional<std::uint64_t> length =
        head.header("content-length").and_then([](std::string_view value) { return parse_content_length(value); });
    total_ = entry_.bytes;
    if (length && !continues) total_ = *length;
    if (length && continues && *length <= UINT64_MAX - start_size_) total_ = *length + start_size_;
    auto file = continues ? FileWriter::open_at_end(staging_) : FileWriter::create_or_truncate(staging_);
    if (!file) {
      local_failure_ = file.error().message();
      return false;
    }
    file_.emplace(std::move(*file));
    from_start_ = !continues;
    downloaded_ = continues ? start_size_ : 0;
    return true;
  }

  // Bytes beyond the catalog size cannot be the model's: reaching that size
  // ends the body, however much more the server would send.
  bool accept_body(std::string_view piece) override {
    piece = piece.substr(0, entry_.bytes - downloaded_);
    if (auto written = file_->write(piece); !written) {
      local_failure_ = written.error().message();
      return false;
    }
    downloaded_ += piece.size();
    progress_(downloaded_, total_);
    return downloaded_ < entry_.bytes;
  }

  // Makes the written bytes durable before the file can be moved to its final name.
  void flush() {
    if (!file_) return;
    if (auto flushed = file_->flush_to_device(); !flushed) local_failure_ = flushed.error().message();
  }

  const std::optional<std::string>& local_failure() const { return local_failure_; }
  std::uint64_t downloaded() const { return downloaded_; }
  bool from_start() const { return from_start_; }

 private:
  const std::filesystem::path& staging_;
  std::uint64_t start_size_;
  const CatalogEntry& entry_;
  const DownloadProgressFn& progress_;
  std::optional<FileWriter> file_;
  std::uint64_t downloaded_ = 0;
  std::uint64_t total_ = 0;
  bool from_start_ = false;
  std::optional<std::string> local_failure_;
};

AttemptEnd judge_error_status(std::uint16_t status) {
  std::string text = std::format("http status: {}", status);
  if (status == 416) return {AttemptEnd::Kind::Verify, std::move(text)};
  if (status == 408 || status == 429 || status >= 500) return {AttemptEnd::Kind::Retry, std::move(text)};
  return {AttemptEnd::Kind::GiveUp, std::move(text)};
}

// One GET of the address, continuing after `start_size` bytes when there are any.
AttemptEnd attempt(const std::string& address, const std::filesystem::path& staging, std::uint64_t start_size,
                   const CatalogEntry& entry, const DownloadProgressFn& progress, std::chrono::seconds stall_limit) {
  HttpRequest request{.url = address};
  if (start_size > 0) request.range_from = start_size;
  request.stall_seconds = static_cast<std::uint32_t>(std::clamp<std::int64_t>(stall_limit.count(), 1, UINT32_MAX));
  StagingSink sink(staging, start_size, entry, progress);
  const auto answer = HttpAgent(REQUEST_TIMEOUT_MS, MAX_REDIRECTS).stream(request, sink);
  AttemptEnd end = [&]() -> AttemptEnd {
    if (sink.local_failure()) return {AttemptEnd::Kind::Retry, *sink.local_failure()};
    // An error status counts as such even when its body then broke off.
    const HttpHead* head = answer ? &*answer : (answer.error().head ? &*answer.error().head : nullptr);
    if (head != nullptr && head->status >= 400 && head->status <= 599) return judge_error_status(head->status);
    if (!answer) return {AttemptEnd::Kind::Retry, answer.error().text};
    if (head->status != 200 && head->status != 206) {
      return {AttemptEnd::Kind::GiveUp, std::format("unexpected status {}", head->status)};
    }
    if (sink.downloaded() < entry.bytes) {
      return {AttemptEnd::Kind::Retry,
              std::format("incomplete: {} of {} bytes (resumable)", sink.downloaded(), entry.bytes)};
    }
    sink.flush();
    if (sink.local_failure()) return {AttemptEnd::Kind::Retry, *sink.local_failure()};
    return {AttemptEnd::Kind::Verify, {}};
  }();
  end.from_start = sink.from_start();
  return end;
}

// How the attempts at one address ended.
struct FetchEnd {
  std::optional<std::string> given_up;  // the last error of an address given up; none: verify the staging file
  bool from_start = false;              // an attempt wrote the staging file from its first byte
};

// Attempts at one address until the staging file is ready for verification
// or the address is given up.
FetchEnd fetch_from(const std::string& address, const std::filesystem::path& staging, const CatalogEntry& entry,
                    const DownloadProgressFn& progress, const DownloadEnvironment& environment) {
  FetchEnd fetched;
  std::string last_error;
  unsigned attempts = 0;
  unsigned failures_without_progress = 0;
  while (true) {
    if (attempts >= DOWNLOAD_MAX_ATTEMPTS) {
      fetched.given_up = std::move(last_error);
      return fetched;
    }
    if (attempts > 0) {
      const unsigned doublings = std::min(failures_without_progress, LONGEST_PAUSE_DOUBLINGS);
      environment.sleep(std::chrono::seconds(1u << doublings));
    }
    const std::uint64_t start_size = size_or_zero(staging);
    if (start_size >= entry.bytes) return fetched;

    AttemptEnd end = attempt(address, staging, start_size, entry, progress, environment.stall_limit);
    fetched.from_start = fetched.from_start || end.from_start;
    if (end.kind == AttemptEnd::Kind::Verify) return fetched;
    if (end.kind == AttemptEnd::Kind::GiveUp) {
      fetched.given_up = std::move(end.text);
      return fetched;
    }

    last_error = std::move(end.text);
    ++attempts;
    if (size_or_zero(staging) > start_size) continue;
    if (failures_without_progress + 1 >= DOWNLOAD_MAX_FAILURES_WITHOUT_PROGRESS) {
      fetched.given_up = std::move(last_error);
      return fetched;
    }
    ++failures_without_progress;
  }
}

// The download from one address: the outcome that ends the whole download
// (the verified file in place, or a local failure), or the text the address
// is given up with.
std::expected<DownloadOutcome, std::string> download_from(const std::string& address,
                                                          const std::filesystem::path& final_path,
                                                          const CatalogEntry& entry,
                                                          const DownloadProgressFn& progress,
                                                          const DownloadEnvironment& environment) {
  const std::filesystem::path staging = staging_path(final_path);
  bool fetched_afresh = false;
  while (true) {
    const FetchEnd fetched = fetch_from(address, staging, entry, progress, environment);
    if (fetched.given_up) return std::unexpected(*fetched.given_up);
    const auto digest = sha256_file(staging);
    if (!digest) return DownloadIoFailure{digest.error().message()};
    if (*digest == entry.sha256) {
      if (auto moved = replace_file(staging, final_path); !moved) return DownloadIoFailure{moved.error().message()};
      return Downloaded{final_path};
    }
    remove_quietly(staging);
    if (fetched.from_start || fetched_afresh) return std::unexpected(std::string("checksum mismatch"));
    // The bytes came, at least in part, from a staging file older than this
    // download (another version of the file, writes lost in a power cut):
    // they say nothing against the address, which is asked once more for
    // the whole file.
    fetched_afresh = true;
  }
}

}  // namespace

std::string download_address(std::string_view host_origin, const CatalogEntry& entry) {
  return std::format("{}/{}/resolve/main/{}", host_origin, entry.repo, entry.file);
}

std::filesystem::path staging_path(const std::filesystem::path& final_path) {
  std::filesystem::path staging = final_path;
  staging += ".part";
  return staging;
}

DownloadOutcome download_model_file(const std::filesystem::path& folder, const CatalogEntry& entry,
                                    const DownloadProgressFn& progress, const DownloadEnvironment& environment) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return DownloadIoFailure{error.message()};

  const std::filesystem::path final_path = folder / entry.file;
  if (std::filesystem::exists(final_path, error)) {
    // Only a digest that differs condemns the file: one that cannot be read
    // just now (another program holding it) may well be a good model.
    const auto digest = sha256_file(final_path);
    if (!digest) return DownloadIoFailure{digest.error().message()};
    if (*digest == entry.sha256) {
      progress(entry.bytes, entry.bytes);
      return Downloaded{final_path};
    }
    remove_quietly(final_path);
  }

  DownloadServerFailure failure;
  for (const std::string& address : {download_address(environment.host_origin, entry)}) {
    auto ended = download_from(address, final_path, entry, progress, environment);
    if (ended) return std::move(*ended);
    failure.texts.push_back(std::format("{}: {}", address, ended.error()));
  }
  return failure;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  return parse_decimal(value);
}

std::string url_for_log(std::string_view text) {
  std::string_view rest;
  for (std::string_view scheme : {"https://", "http://"}) {
    if (text.starts_with(scheme)) rest = text.substr(scheme.size());
  }
  const std::size_t slash = rest.find('/');
  if (rest.empty() || slash == rest.npos) return std::string(text);
  const std::string_view host = rest.substr(0, slash);
  const std::string_view remainder = rest.substr(slash + 1);
  const std::size_t colon = remainder.find(": ");
  if (colon == remainder.npos) return std::string(host);
  return std::format("{}: {}", host, remainder.substr(colon + 2));
}

std::optional<std::string> download_error_message(const DownloadOutcome& outcome) {
  if (const auto* io = std::get_if<DownloadIoFailure>(&outcome)) return std::format("io: {}", io->text);
  if (const auto* server = std::get_if<DownloadServerFailure>(&outcome)) {
    std::string joined;
    for (const std::string& text : server->texts) {
      if (!joined.empty()) joined += "; ";
      joined += url_for_log(text);
    }
    return std::format("the download servers did not finish sending it after several tries ({})", joined);
  }
  return std::nullopt;
}

}  // namespace sprelo
