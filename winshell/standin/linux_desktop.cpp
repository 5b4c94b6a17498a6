// On Linux the stand-ins are the desktop: the seams' system objects are
// stand-ins here. (The stand-in classes themselves serve the tests on every
// system.)

#include <memory>

#include "winshell/standin/key_state.h"
#include "winshell/standin/keyboard_hook.h"
#include "winshell/standin/scripted_system.h"

namespace sprelo {

std::shared_ptr<KeyboardHook> system_keyboard_hook() { return std::make_shared<StandinKeyboardHook>(); }

std::unique_ptr<KeyState> system_key_state() { return std::make_unique<StandinKeyState>(); }

// Linux has none of the desktop services: the in-memory one with nothing scripted.
std::unique_ptr<System> host_system() { return std::make_unique<ScriptedSystem>(); }

}  // namespace sprelo
