#pragma once
// The keyboard input of the Linux build: every batch of events is recorded
// instead of sent, a key-up event lets go of the key in the stand-in keyboard
// it is given, and the number of events accepted per batch can be capped, as
// when the system blocks input into a higher-privileged window.

#include <cstdint>
#include <optional>
#include <vector>

#include "winshell/key_input.h"
#include "winshell/standin/key_state.h"

namespace sprelo {

class RecordingKeyInput final : public KeyInput {
 public:
  std::uint32_t send(std::span<const KeyEvent> events) override;

  // Every batch sent, in order.
  std::vector<std::vector<KeyEvent>> batches;
  // The keyboard whose keys the accepted key-up events release, if any.
  StandinKeyState* keyboard = nullptr;
  // When set, no batch has more events accepted than this.
  std::optional<std::uint32_t> accepted_per_batch;
};

}  // namespace sprelo
