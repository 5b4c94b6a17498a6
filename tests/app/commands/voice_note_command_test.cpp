// The voice-note command's answers before the hand-over to the runtime; the
// hand-over and the runtime's half are tested with the voice-note job itself.

#include <gtest/gtest.h>

#include <format>

#include "tests/app/commands/command_rig.h"
#include "tests/support/assets.h"

namespace sprelo {
namespace {

using testing::rejected;

using VoiceNoteCommand = testing::CommandRig;

TEST_F(VoiceNoteCommand, AnswersTheDecoderOrHandOverFailure) {
  SPRELO_REQUIRE_ASSET("audio/jfk.wav");
  const auto note = data_dir() / "JFK.WAV";
  std::filesystem::copy_file(testing::asset_path("audio/jfk.wav"), note);
  EXPECT_EQ(call("voice_note_write", std::format(R"({{"path":"{}","slot":1}})", note.generic_string())),
            rejected("Sprelo's dictation engine is not running yet. Give it a moment, or choose a speech model in Model."));

  const testing::IpcAnswer missing =
      call("voice_note_write", std::format(R"({{"path":"{}","slot":0}})", (data_dir() / "gone.ogg").generic_string()));
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.text.starts_with("cannot read this file (")) << missing;

  EXPECT_FALSE(call("voice_note_write", R"({"path":"x.wav","slot":256})").ok) << "slot is one byte";
}

}  // namespace
}  // namespace sprelo
