#include "winshell/standin/recording_key_input.h"

#include <algorithm>

namespace sprelo {

std::uint32_t RecordingKeyInput::send(std::span<const KeyEvent> events) {
  batches.emplace_back(events.begin(), events.end());
  const auto accepted = std::min<std::size_t>(events.size(), accepted_per_batch.value_or(events.size()));
  for (const auto& event : events.first(accepted)) {
    if (event.key_up && !event.unicode) held.erase(event.virtual_key);
  }
  return static_cast<std::uint32_t>(accepted);
}

bool RecordingKeyInput::is_key_down(std::uint16_t virtual_key) { return held.contains(virtual_key); }

}  // namespace sprelo
