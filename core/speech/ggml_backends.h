#pragma once
// Makes ggml's compute backends available before the first model is loaded.
// Debian's ggml finds even its CPU backend as a plugin at run time; until the
// plugins are loaded every whisper model and voice-activity load aborts.

namespace sprelo {

// Loads the backend plugins on the first call of the process; later calls do nothing.
void load_ggml_backends_once();

}  // namespace sprelo
