#include "winshell/standin/recording_key_input.h"

#include <algorithm>

namespace sprelo {

std::uint32_t RecordingKeyInput::send(std::span<const KeyEvent> events) {
  batches.emplace_back(events.begin(), events.end());
  const auto accepted = std::min<std::size_t>(events.size(), accepted_per_batch.value_or(events.size()));
  for (const auto& event : events.first(accepted)) {
    if (keyboard != nullptr && event.key_up && !event.unicode) keyboard->set_down(event.virtual_key, false);
  }
  return static_cast<std::uint32_t>(accepted);
}

}  // namespace sprelo
