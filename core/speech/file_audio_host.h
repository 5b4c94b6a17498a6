#pragma once
// A microphone that hears a WAV file, for test builds of the whole program
// where there is no microphone. Its one device has the file's channel count
// and rate; each play starts the file from its beginning and hands it over in
// 10 ms blocks at the pace of a real device, then silence until the pause.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "core/speech/audio_host.h"
#include "core/speech/wav.h"

namespace sprelo {

// A file longer than this is heard only up to this point.
inline constexpr std::uint32_t FILE_FED_MAX_SECONDS = 600;

// A host whose default device plays `audio`.
std::unique_ptr<AudioHost> file_fed_audio_host(WavAudio audio);

// The same for the 16-bit PCM WAV file at `path`, or why it cannot be heard:
// "{path}: {system's text}" or "{path}: {the WAV reader's text}".
std::expected<std::unique_ptr<AudioHost>, std::string> file_fed_audio_host(const std::filesystem::path& path);

}  // namespace sprelo
