#include "winshell/event_loop.h"

namespace sprelo {

bool is_runtime_message(std::uint32_t message) {
  return message == MSG_HOTKEY_STATE || message == MSG_SETTINGS_CHANGED || message == MSG_HOTKEY_EDGE_REPORT ||
         message == MSG_RUN_VOICE_NOTE || message == MSG_VOICE_NOTE_DONE;
}

bool is_runtime_timer(std::uint64_t id) {
  return id == TIMER_LEVEL || id == TIMER_NOTICE || id == TIMER_RETRY_EXPIRY || id == TIMER_HISTORY_RETRY;
}

}  // namespace sprelo
