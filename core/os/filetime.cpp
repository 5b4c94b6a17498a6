#include "core/os/filetime.h"

namespace sprelo {

std::optional<ProcessElapsed> elapsed_since_creation(std::uint64_t creation_filetime, std::uint64_t now_filetime) {
  if (creation_filetime <= UNIX_EPOCH_FILETIME || now_filetime < UNIX_EPOCH_FILETIME) return std::nullopt;
  constexpr std::uint64_t NANOS_PER_SECOND = 1'000'000'000;
  constexpr std::uint64_t UNITS_PER_SECOND = 10'000'000;
  // Now as the system gives it, in whole seconds and nanoseconds since 1970;
  // both times in nanoseconds then, in 128 bits so nothing can overflow.
  const std::uint64_t now_units = now_filetime - UNIX_EPOCH_FILETIME;
  const unsigned __int128 now_ns = static_cast<unsigned __int128>(now_units / UNITS_PER_SECOND) * NANOS_PER_SECOND +
                                   now_units % UNITS_PER_SECOND * 100;
  const unsigned __int128 created_ns = static_cast<unsigned __int128>(creation_filetime) * 100 -
                                       static_cast<unsigned __int128>(UNIX_EPOCH_FILETIME) * 100;
  if (now_ns < created_ns) return std::nullopt;
  const unsigned __int128 elapsed = now_ns - created_ns;
  if (elapsed > UINT64_MAX) return std::nullopt;
  const auto elapsed_ns = static_cast<std::uint64_t>(elapsed);
  return ProcessElapsed{elapsed_ns / NANOS_PER_SECOND, static_cast<std::uint32_t>(elapsed_ns % NANOS_PER_SECOND)};
}

}  // namespace sprelo
