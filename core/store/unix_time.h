#pragma once
// Time stamps as whole seconds since 1970-01-01 00:00 UTC, the form every
// store and log line uses. A clock set before 1970 reads as 0, never as a
// negative or wrapped-around number.

#include <chrono>
#include <cstdint>

namespace sprelo {

// Whole seconds since the Unix epoch at `time`, truncated; 0 before the epoch.
std::uint64_t unix_secs(std::chrono::system_clock::time_point time);

// unix_secs of the system clock now.
std::uint64_t unix_now_secs();

}  // namespace sprelo
