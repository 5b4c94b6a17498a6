// On Linux the stand-ins are the desktop: the seams' system objects are
// stand-ins here. (The stand-in classes themselves serve the tests on every
// system.)

#include <memory>

#include "winshell/standin/key_state.h"
#include "winshell/standin/keyboard_hook.h"
#include "winshell/standin/memory_clipboard.h"
#include "winshell/standin/memory_credential_store.h"
#include "winshell/standin/pixel_canvas.h"
#include "winshell/standin/recording_key_input.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/standin/scripted_store_rating.h"
#include "winshell/standin/scripted_system.h"
#include "winshell/standin/standin_desktop.h"
#include "winshell/standin/standin_surface.h"
#include "winshell/tray_icon.h"

namespace sprelo {

std::shared_ptr<KeyboardHook> system_keyboard_hook() { return std::make_shared<StandinKeyboardHook>(); }

std::unique_ptr<KeyState> system_key_state() { return std::make_unique<StandinKeyState>(); }

std::unique_ptr<CredentialStore> system_credential_store() { return std::make_unique<MemoryCredentialStore>(); }

// Nothing to deliver into: a clipboard in memory, key events recorded, no window in front.
std::unique_ptr<Clipboard> system_clipboard() { return std::make_unique<MemoryClipboard>(); }

std::unique_ptr<KeyInput> system_key_input() { return std::make_unique<RecordingKeyInput>(); }

std::unique_ptr<Desktop> system_desktop() { return std::make_unique<StandinDesktop>(); }

// No one to ask: every question is answered No.
std::unique_ptr<Dialogs> system_dialogs() { return std::make_unique<ScriptedDialogs>(); }

// Linux has none of the desktop services: the in-memory one with nothing scripted.
std::unique_ptr<System> host_system() { return std::make_unique<ScriptedSystem>(); }

DrawingLayer& system_drawing_layer() {
  static PixelDrawingLayer layer;
  return layer;
}

// A desktop of 1920 x 1080 pixels at 96 DPI with a 40-pixel taskbar at the bottom.
std::unique_ptr<Surface> open_overlay_surface() {
  return std::make_unique<StandinSurface>(ScreenMetrics{.width = 1920, .height = 1080, .work_area_bottom = 1040}, 96);
}

// No Store here: the dialog is refused as not packaged.
std::unique_ptr<StoreRating> system_store_rating() { return std::make_unique<ScriptedStoreRating>(); }

// The common small-icon size.
std::uint32_t tray_icon_size() { return tray_icon_size_for(16); }

}  // namespace sprelo
