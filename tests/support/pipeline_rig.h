#pragma once
// A started engine for the dictation tests: the stand-in microphone (48 kHz
// stereo), a fresh data directory, a clock the test moves by hand, and the
// log lines the engine wrote since the last look, with the voice-activity
// check's wall time blanked out.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/engine/engine.h"
#include "core/speech/wav.h"
#include "core/store/settings.h"
#include "tests/support/assets.h"
#include "tests/support/files.h"
#include "tests/support/log_lines.h"
#include "tests/support/standin_audio_host.h"

namespace sprelo::testing {

// A complete English-only model that decodes quickly, and a multilingual one without weights.
inline constexpr const char* ENGLISH_MODEL = "models/random-s64-l1.en.bin";
inline constexpr const char* MULTILINGUAL_MODEL = "models/for-tests-ggml-tiny.bin";
inline constexpr const char* JFK = "audio/jfk.wav";

// The samples of a 16 kHz mono recording among the shared assets.
inline std::vector<float> asset_samples(const char* relative) {
  auto audio = read_wav(read_file_bytes(asset_path(relative)));
  EXPECT_TRUE(audio.has_value()) << relative;
  return audio ? std::move(audio->samples) : std::vector<float>{};
}

// 16 kHz mono samples as the stand-in microphone delivers them: 48 kHz stereo.
inline std::vector<float> as_48k_stereo(const std::vector<float>& mono) {
  std::vector<float> out;
  out.reserve(mono.size() * 6);
  for (const float sample : mono) out.insert(out.end(), 6, sample);
  return out;
}

class PipelineRig {
 public:
  explicit PipelineRig(Settings settings = default_settings(), const char* model = ENGLISH_MODEL) {
    auto started = start_engine({.settings = std::move(settings),
                                 .data_dir = dir_.path(),
                                 .model_path = asset_path(model),
                                 .decode_threads = 2,
                                 .audio_host = host_,
                                 .clock = [now = now_] { return *now; }});
    if (!started) ADD_FAILURE() << fmt_engine_error(started.error());
    engine_ = std::make_unique<Engine>(std::move(started).value());
    seen_ = logged_messages(engine_->log).size();
  }

  Engine& engine() { return *engine_; }
  StandinAudioHost& host() { return host_; }
  const std::filesystem::path& data_dir() const { return dir_.path(); }
  void advance(std::chrono::milliseconds by) { *now_ += by; }

  // Records `mono` through the stand-in microphone as one press and release.
  void dictate_through_microphone(const std::vector<float>& mono) {
    ASSERT_TRUE(start_capture(*engine_));
    if (!mono.empty()) host_.hear(as_48k_stereo(mono));
    host_.settle();
    ASSERT_TRUE(finish_capture(*engine_));
  }

  // The lines logged since the last call (or the start), "took=…ms" as "took=Tms".
  std::vector<std::string> new_lines() {
    const auto all = logged_messages(engine_->log);
    std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    static const std::regex took("took=[^ ]*ms");
    for (std::string& line : lines) line = std::regex_replace(line, took, "took=Tms");
    return lines;
  }

 private:
  TempDir dir_;
  StandinAudioHost host_;
  std::shared_ptr<std::chrono::steady_clock::time_point> now_ =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::hours(1000));
  std::unique_ptr<Engine> engine_;
  std::size_t seen_ = 0;
};

}  // namespace sprelo::testing
