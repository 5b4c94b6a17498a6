#pragma once
// The keyboard input of the Linux build: every batch of events is recorded
// instead of sent, keys can be set down as if the user held them (a key-up
// event lets go of one), and the number of events accepted per batch can be
// capped, as when the system blocks input into a higher-privileged window.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "winshell/key_input.h"

namespace sprelo {

class RecordingKeyInput final : public KeyInput {
 public:
  std::uint32_t send(std::span<const KeyEvent> events) override;
  bool is_key_down(std::uint16_t virtual_key) override;

  // Every batch sent, in order.
  std::vector<std::vector<KeyEvent>> batches;
  // Keys that read as down.
  std::set<std::uint16_t> held;
  // When set, no batch has more events accepted than this.
  std::optional<std::uint32_t> accepted_per_batch;
};

}  // namespace sprelo
