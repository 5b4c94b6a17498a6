// The test build of the Windows program, for the end-to-end scenarios under
// Wine, which has no microphone: the same program, hearing the WAV file named
// by the environment value SPRELO_E2E_WAV whenever a recording runs. Without a
// file it can hear it ends at once, the reason on the standard error stream,
// with exit code 2.

#include <windows.h>

#include <iostream>

#include "app/program/windows_program.h"
#include "core/os/os.h"
#include "core/speech/file_audio_host.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*command_line*/, int /*show*/) {
  const auto wav = sprelo::environment_path("SPRELO_E2E_WAV");
  if (!wav) {
    std::cerr << "sprelo-e2e: SPRELO_E2E_WAV names no WAV file to hear as the microphone\n";
    return 2;
  }
  auto microphone = sprelo::file_fed_audio_host(*wav);
  if (!microphone) {
    std::cerr << "sprelo-e2e: " << microphone.error() << '\n';
    return 2;
  }
  sprelo::run_windows_program(**microphone);
}
