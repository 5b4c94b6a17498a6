#include "core/engine/thread_count.h"

#include <algorithm>

namespace sprelo {
namespace {

constexpr std::uint32_t FEWEST_THREADS = 4;
constexpr std::uint32_t MOST_THREADS = 12;

}  // namespace

std::uint32_t stt_thread_count(std::optional<std::int32_t> stt_threads,
                               std::optional<std::uint32_t> logical_processors) {
  if (stt_threads && *stt_threads >= 1) return static_cast<std::uint32_t>(*stt_threads);
  if (!logical_processors || *logical_processors == 0) return FEWEST_THREADS;
  // ggml's workers wait for work by spinning, so more of them than there are
  // processors starve each other instead of adding speed.
  return std::min(std::clamp(*logical_processors / 2, FEWEST_THREADS, MOST_THREADS), *logical_processors);
}

}  // namespace sprelo
