// The Linux build has no notification area; its small icons are the common
// 16 pixels.

#include "winshell/tray_icon.h"

namespace sprelo {

std::uint32_t tray_icon_size() { return tray_icon_size_for(16); }

}  // namespace sprelo
