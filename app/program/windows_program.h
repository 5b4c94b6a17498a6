#pragma once
// The Windows program put together: the start-up checks, the WebView2 shell
// with its tray icon, the command table, the tray, the overlay pill and the
// runtime thread over the desktop's own pieces. The program and its test
// build differ only in the microphone, which is handed in.

#include "core/speech/audio_host.h"

namespace sprelo {

// Runs the program to its end and ends the process with its exit code. No
// teardown runs: the runtime thread and the workers end with the process.
[[noreturn]] void run_windows_program(AudioHost& microphone);

}  // namespace sprelo
