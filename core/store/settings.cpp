/*
 * Gives the default record and bounds the pill's stored scale to 50..150 percent.
 */
#include "core/store/settings.h"

#include <algorithm>

namespace sprelo {

Settings default_settings() { return Settings{}; }

std::uint8_t pill_scale_percent(const PillSetting& pill) {
  return std::clamp<std::uint8_t>(pill.scale_percent, 50, 150);
}

}  // namespace sprelo
