/*
 * Forwards a ListeningPill's badge, detail and accent to the overlay, then shows it.
 */
#include "app/runtime/runtime_pill.h"

namespace sprelo {

void OverlayRuntimePill::show_listening(const ListeningPill& pill) {
  pill_.set_overlay_badge(pill.badge);
  pill_.set_overlay_detail(pill.detail);
  pill_.set_overlay_external(pill.external);
  pill_.show_overlay_pill();
}

}  // namespace sprelo
