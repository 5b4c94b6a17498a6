#pragma once
// Windows counts time in FILETIME units: 100 ns since 1601-01-01 UTC. The
// process's elapsed time is computed from two of them here, apart from the
// system calls, so the arithmetic is the same wherever it is checked.

#include <cstdint>
#include <optional>

#include "core/os/os.h"

namespace sprelo {

// 1970-01-01 UTC in FILETIME units.
inline constexpr std::uint64_t UNIX_EPOCH_FILETIME = 116'444'736'000'000'000ULL;

// The time from a process's creation to now, both in FILETIME units. None
// when the creation is not later than 1970, now is earlier than 1970 or
// earlier than the creation (the clock went back).
std::optional<ProcessElapsed> elapsed_since_creation(std::uint64_t creation_filetime, std::uint64_t now_filetime);

}  // namespace sprelo
