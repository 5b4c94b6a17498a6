/*
 * Retries owed history changes on the loop's timer; wait_ is set exactly while a retry timer runs.
 */
#include "app/runtime/history_retry.h"

#include <algorithm>

#include "core/store/history.h"

namespace sprelo {

void HistoryRetry::arm_if_owed() {
  if (wait_ || !history_changes_owed()) return;
  wait_ = HISTORY_RETRY_FIRST_WAIT;
  loop_.set_timer(TIMER_HISTORY_RETRY, *wait_);
}

void HistoryRetry::on_tick() {
  if (!finish_owed_history_changes()) {
    wait_.reset();
    loop_.kill_timer(TIMER_HISTORY_RETRY);
    return;
  }
  // The waits go 1000, 2000, 4000 and so on up to 32000 ms, then stay at 60000 ms.
  wait_ = wait_ ? std::min(*wait_ * 2, HISTORY_RETRY_LONGEST_WAIT) : HISTORY_RETRY_FIRST_WAIT;
  loop_.set_timer(TIMER_HISTORY_RETRY, *wait_);
}

}  // namespace sprelo
