// On Linux the stand-ins are the desktop: the seams' system objects are
// stand-ins here. (The stand-in classes themselves serve the tests on every
// system.)

#include <memory>

#include "winshell/standin/key_state.h"
#include "winshell/standin/keyboard_hook.h"
#include "winshell/standin/memory_credential_store.h"

namespace sprelo {

std::shared_ptr<KeyboardHook> system_keyboard_hook() { return std::make_shared<StandinKeyboardHook>(); }

std::unique_ptr<KeyState> system_key_state() { return std::make_unique<StandinKeyState>(); }

std::unique_ptr<CredentialStore> system_credential_store() { return std::make_unique<MemoryCredentialStore>(); }

}  // namespace sprelo
