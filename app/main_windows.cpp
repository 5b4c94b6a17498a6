// The Windows program: a GUI program without a console window that reads no
// arguments of its own, dictating from the system's default microphone.

#include <windows.h>

#include <memory>

#include "app/program/windows_program.h"
#include "core/speech/audio_host.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*command_line*/, int /*show*/) {
  const std::unique_ptr<sprelo::AudioHost> microphone = sprelo::system_audio_host();
  sprelo::run_windows_program(*microphone);
}
