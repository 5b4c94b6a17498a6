// Linux has none of the desktop services: the host's system is the in-memory
// one with nothing scripted.

#include "winshell/standin/scripted_system.h"

namespace sprelo {

std::unique_ptr<System> host_system() { return std::make_unique<ScriptedSystem>(); }

}  // namespace sprelo
