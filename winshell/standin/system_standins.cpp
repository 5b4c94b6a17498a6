// Linux has no desktop to deliver into: its clipboard, keyboard input and
// desktop are the stand-ins, so everything above the seams runs unchanged.

#include <memory>

#include "winshell/standin/memory_clipboard.h"
#include "winshell/standin/recording_key_input.h"
#include "winshell/standin/standin_desktop.h"

namespace sprelo {

std::unique_ptr<Clipboard> system_clipboard() { return std::make_unique<MemoryClipboard>(); }

std::unique_ptr<KeyInput> system_key_input() { return std::make_unique<RecordingKeyInput>(); }

std::unique_ptr<Desktop> system_desktop() { return std::make_unique<StandinDesktop>(); }

}  // namespace sprelo
