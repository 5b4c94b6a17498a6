#pragma once
// How many threads whisper decodes with, decided once when the runtime starts
// the engine: the user's setting, or else a share of the processors that
// leaves the machine responsive while it transcribes.

#include <cstdint>
#include <optional>

namespace sprelo {

// The stt_threads setting when it is at least 1 (a smaller value counts as
// unset: whisper cannot decode on fewer than one thread); otherwise half the
// logical processors, rounded down and kept within 4..12 but never above the
// processors there are, and 4 when the system cannot tell how many there are.
std::uint32_t stt_thread_count(std::optional<std::int32_t> stt_threads,
                               std::optional<std::uint32_t> logical_processors);

}  // namespace sprelo
