/*
 * Parses whisper.cpp's GPU-init log lines into an ObservedGpuBackend while a load is flagged, and
 * keeps the latest result under a mutex for readers on other threads. A successful load then
 * overwrites whatever was seen with NoneFound; a failed one leaves the last parsed line in place.
 */
#include "core/speech/gpu_backend_watch.h"

#include <optional>

#include "core/text/words.h"

namespace sprelo {
namespace {

constexpr std::string_view GPU_INIT_TAG = "whisper_backend_init_gpu:";
constexpr std::string_view NO_GPU = "no GPU found";
constexpr std::string_view USING = "using ";
constexpr std::string_view BACKEND = "backend";

// whisper.cpp writes "whisper_backend_init_gpu: no GPU found" or
// "whisper_backend_init_gpu: using <name> backend".
std::optional<ObservedGpuBackend> backend_in_line(std::string_view line) {
  if (!line.starts_with(GPU_INIT_TAG)) return std::nullopt;
  const std::string_view rest = trim_white_space(line.substr(GPU_INIT_TAG.size()));
  if (rest.starts_with(NO_GPU)) return ObservedGpuBackend{ObservedGpuBackend::Kind::NoneFound, {}};
  // The length check makes sure both affixes fit before the name between them is cut out; "using
  // backend" alone yields Named with an empty name.
  if (rest.size() >= USING.size() + BACKEND.size() && rest.starts_with(USING) && rest.ends_with(BACKEND)) {
    const std::string_view name = rest.substr(USING.size(), rest.size() - USING.size() - BACKEND.size());
    // "using  Metal backend" gives the name "Metal" once the spaces around it are trimmed.
    return ObservedGpuBackend{ObservedGpuBackend::Kind::Named, std::string(trim_white_space(name))};
  }
  return std::nullopt;
}

}  // namespace

void GpuBackendWatch::begin_load() { loading_ = true; }

void GpuBackendWatch::end_load(bool loaded) {
  if (loaded) {
    const std::lock_guard lock(mutex_);
    observed_ = {ObservedGpuBackend::Kind::NoneFound, {}};
  }
  loading_ = false;
}

void GpuBackendWatch::observe_log_line(std::string_view line) {
  // The flag is read without the mutex, and lines outside a load are dropped before any parsing.
  if (!loading_) return;
  if (auto backend = backend_in_line(line)) {
    const std::lock_guard lock(mutex_);
    observed_ = std::move(*backend);
  }
}

ObservedGpuBackend GpuBackendWatch::observed() const {
  const std::lock_guard lock(mutex_);
  return observed_;
}

}  // namespace sprelo
