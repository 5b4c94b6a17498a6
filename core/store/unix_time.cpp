#include "core/store/unix_time.h"

namespace sprelo {

std::uint64_t unix_secs(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::uint64_t unix_now_secs() { return unix_secs(std::chrono::system_clock::now()); }

}  // namespace sprelo
