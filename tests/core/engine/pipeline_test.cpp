/*
 * Tests for turning a finished capture into delivered text: process_capture judges the audio by
 * length, level and voice activity, decodes it locally or through an own endpoint, rejects
 * transcripts that are not dictation, runs cleanup, records the history and logs a summary line. A
 * PipelineRig gives each case an engine in its own data directory; audio goes in through
 * set_capture_samples or dictate_through_microphone, and many tests pass a LocalDecode in place of
 * the model's decode to fix the transcript. The tests compare log lines through rig.new_lines(),
 * calling it once to discard lines they do not check, so each call yields only lines logged since
 * the one before. Held retries, taking back refused dictations from the history, the cleanup
 * guardrails and a run through a real local server are covered too.
 */
#include "core/engine/pipeline.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <format>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/endpoint_stub.h"
#include "tests/support/history_texts.h"
#include "tests/support/llama_server.h"
#include "tests/support/pipeline_rig.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

using namespace std::chrono_literals;
using testing::ENGLISH_MODEL;
using testing::JFK;
using testing::MULTILINGUAL_MODEL;
using testing::PipelineRig;
using testing::saved_history_texts;

using Result = std::expected<std::string, EngineError>;

// A local decode that gives `text` whatever it hears.
LocalDecode answering(std::string text) {
  // The text is captured by value and the audio, language and prompt are ignored; the two
  // probabilities, 0.125 and 0.5, are what the "stt: no-speech min=0.125 max=0.500" lines report.
  return [text](WhisperModel, std::span<const float>, int, Language, std::optional<std::string_view>)
             -> std::expected<Transcript, EngineError> { return Transcript{text, 0.125f, 0.5f}; };
}

std::vector<float> scaled(std::vector<float> audio, float gain) {
  for (float& sample : audio) sample *= gain;
  return audio;
}

// One second of a loud square wave: sound, but no speech.
std::vector<float> buzz() {
  // 16000 samples are one second at 16 kHz; the sign flips every 20 samples, a 400 Hz wave whose
  // peak and rms are both 20·log10(0.5), the -6.0 dBFS the case expects.
  std::vector<float> audio(16000);
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = (i / 20) % 2 == 0 ? 0.5f : -0.5f;
  return audio;
}

// The capture line of the unscaled speech asset; the duration reads T in every expected line, so
// no comparison depends on how long the check took.
const std::string JFK_CAPTURE =
    "capture: 11.0s peak=-2.1 rms=-16.9 threshold=-47.0 dBFS verdict=normal vad=speech max_prob=1.000 segments=4 "
    "speech_ms=7850 took=Tms";

TEST(ProcessCapture, JudgesRealAudioBeforeTranscribingIt) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(JFK);
  const std::vector<float> jfk = testing::asset_samples(JFK);
  // The first two cases bracket the shortest capture judged: 4800 samples are 0.3 s at 16 kHz,
  // while one sample fewer is refused as too short before any line is logged.
  const struct {
    const char* what;
    std::vector<float> audio;  // 16 kHz mono, handed in as a voice note
    std::optional<std::string> text;
    std::optional<EngineError> error;
    std::vector<std::string> lines;
  } cases[] = {
      {"too short by one sample", std::vector<float>(4799, 0.25f), std::nullopt, EngineError::too_short(), {}},
      {"exactly 0.3 s of zeros", std::vector<float>(4800, 0.0f), std::nullopt, EngineError::no_speech(true),
       {"capture: 0.3s peak=-120.0 rms=-120.0 threshold=-47.0 dBFS verdict=exact-zeros vad=no-speech max_prob=0.009 "
        "segments=0 speech_ms=0 took=Tms",
        "pipeline: refused:silent-device samples=4800 (exact zeros) device_silent=true"}},
      {"loud sound that is not speech", buzz(), std::nullopt, EngineError::no_speech(false),
       {"capture: 1.0s peak=-6.0 rms=-6.0 threshold=-47.0 dBFS verdict=no-speech vad=no-speech max_prob=0.030 "
        "segments=0 speech_ms=0 took=Tms",
        "pipeline: refused:silent-device samples=16000 (no speech) device_silent=false"}},
      {"speech", jfk, "Achievements", std::nullopt,
       {JFK_CAPTURE, "stt: no-speech min=0.000 max=0.000 language=en",
        "pipeline: audio=11.0s raw_chars=13 chars=12 stage=rules cleanup_ms=0"}},
      // Quiet, but transcribed: only a rejected transcript would make it Quiet.
      {"speech below the quiet level", scaled(jfk, 0.03f), "Was", std::nullopt,
       {"capture: 11.0s peak=-32.6 rms=-47.4 threshold=-47.0 dBFS verdict=quiet vad=speech max_prob=0.998 segments=4 "
        "speech_ms=7630 took=Tms",
        "stt: no-speech min=0.000 max=0.000 language=en",
        "pipeline: audio=11.0s raw_chars=3 chars=3 stage=rules cleanup_ms=0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PipelineRig rig;
    // Every case hands its audio in as one channel at 16 kHz.
    set_capture_samples(rig.engine(), c.audio, 1, 16000);
    PipelineTrace trace;
    const Result result = process_capture(rig.engine(), &trace);
    if (c.error) {
      EXPECT_EQ(result, std::unexpected(*c.error));
    } else {
      ASSERT_TRUE(result) << fmt_engine_error(result.error());
      EXPECT_EQ(*result, *c.text);
    }
    EXPECT_EQ(rig.new_lines(), c.lines);
    // The pending capture and its format are consumed whatever the outcome.
    EXPECT_FALSE(rig.engine().pending_capture);
    EXPECT_FALSE(rig.engine().capture_format);
  }
}


// With Urdu as the language and three custom words, transcripts that echo the words, hold no
// letters or are written in a script of no configured language are refused with their own error
// and line.
TEST(ProcessCapture, RejectsTranscriptsThatAreNotDictation) {
  SPRELO_REQUIRE_ASSET(MULTILINGUAL_MODEL);
  SPRELO_REQUIRE_ASSET(JFK);
  const std::vector<float> jfk = testing::asset_samples(JFK);
  const std::vector<float> quiet = scaled(jfk, 0.03f);
  // With a custom word the decode is prompted; a prompted decode in the
  // wrong script is made again without the prompt.
  const LocalDecode flips_script = [](WhisperModel, std::span<const float>, int, Language,
                                      std::optional<std::string_view> prompt)
      -> std::expected<Transcript, EngineError> {
    // The prompted decode answers in a script Urdu is not written in, the unprompted one in the
    // script it is, so only the second decode may be kept.
    return Transcript{prompt ? "नमस्ते दुनिया" : "سلام دنیا", 0.0f, 0.0f};
  };
  const struct {
    const char* what;
    const std::vector<float>& audio;
    LocalDecode decode;
    Result result;
    std::vector<std::string> lines;  // after the capture line
  } cases[] = {
      {"an echo of the custom words", jfk, answering("Sprelo, Kubernetes, Grafana."),
       std::unexpected(EngineError::nothing_heard(false)),
       {"stt: no-speech min=0.125 max=0.500 language=ur",
        "pipeline: rejected:vocabulary-echo audio=11.0s raw_chars=28 language=ur"}},
      {"no letters", jfk, answering(" ... [BLANK_AUDIO]"), std::unexpected(EngineError::nothing_heard(false)),
       {"stt: no-speech min=0.125 max=0.500 language=ur",
        "pipeline: nothing heard audio=11.0s raw_chars=18 language=ur"}},
      {"no letters, quietly", quiet, answering("..."), std::unexpected(EngineError::quiet()),
       {"stt: no-speech min=0.125 max=0.500 language=ur", "pipeline: nothing heard audio=11.0s raw_chars=3 language=ur",
        "pipeline: quiet-capture peak=-32.6 rms=-47.4 threshold=-47.0 dBFS"}},
      {"a script of no configured language", jfk, answering("[Music] 你好世界"),
       std::unexpected(EngineError::wrong_language()),
       {"stt: no-speech min=0.125 max=0.500 language=ur",
        "pipeline: rejected:implausible audio=11.0s raw_chars=5 language=ur"}},
      {"a flipped script", jfk, flips_script, "سلام دنیا",
       {"stt: no-speech min=0.000 max=0.000 language=ur",
        "pipeline: vocabulary flipped the script, re-decoding unbiased language=ur",
        "stt: no-speech min=0.000 max=0.000 language=ur",
        "pipeline: audio=11.0s raw_chars=9 chars=9 stage=rules cleanup_ms=0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings = default_settings();
    settings.primary_language = Language::Urdu;
    PipelineRig rig(settings, MULTILINGUAL_MODEL);
    // With custom words set the decode is prompted, and the first case's transcript echoes exactly
    // these words.
    set_dictionary_entries(rig.engine(), {{"Sprelo", {}}, {"Kubernetes", {}}, {"Grafana", {}}});
    set_capture_samples(rig.engine(), c.audio, 1, 16000);
    // No trace is asked for; the decode given replaces the model's.
    EXPECT_EQ(process_capture(rig.engine(), nullptr, c.decode), c.result);
    std::vector<std::string> lines = rig.new_lines();
    ASSERT_FALSE(lines.empty());
    // The capture line is only checked by its prefix, the rest of its figures following the audio.
    EXPECT_TRUE(lines[0].starts_with("capture: 11.0s")) << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.lines);
  }
}

// An English-only model with another language configured is refused both when the key is pressed
// and after the capture, unless an own transcription endpoint gives the text; an unknown language
// code is let through to the local decode.
TEST(ProcessCapture, RefusesLanguagesTheModelCannotWrite) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(JFK);
  const std::vector<float> jfk = testing::asset_samples(JFK);
  testing::EndpointStub endpoint;
  endpoint.answer_with({.body = R"({"text":"  hola a todos  "})"});
  std::uint16_t closed_port;
  {
    testing::RawHttpServer gone([](testing::RawConnection&) {});
    closed_port = gone.port();
  }
  const struct {
    const char* what;
    const char* code;
    std::optional<std::string> endpoint;  // the own transcription endpoint's URL
    std::expected<void, EngineError> at_press;
    Result result;
    std::vector<std::string> lines;  // after the capture line
  } cases[] = {
      {"Spanish", "es", std::nullopt, std::unexpected(EngineError::english_only_model(Language::Spanish)),
       std::unexpected(EngineError::english_only_model(Language::Spanish)),
       {"pipeline: refused:english-only-model language=es"}},
      {"a code of no known language", "xx", std::nullopt, {}, "Hello there",
       {"stt: no-speech min=0.125 max=0.500 language=xx",
        "pipeline: audio=11.0s raw_chars=11 chars=11 stage=rules cleanup_ms=0"}},
      {"Spanish through the own endpoint", "es", endpoint.url(), {}, "Hola a todos",
       {"stt: byo ok ms=0 chars=12 language=es",
        "pipeline: audio=11.0s raw_chars=12 chars=12 stage=rules cleanup_ms=0"}},
      {"Spanish through an unreachable endpoint", "es", std::format("http://127.0.0.1:{}", closed_port), {},
       std::unexpected(EngineError::english_only_model(Language::Spanish)),
       {"stt: byo failed:unreachable falling back to the local model",
        "pipeline: refused:english-only-model language=es (endpoint fallback)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings = default_settings();
    // Own transcription is enabled, so a case with an endpoint set sends its audio there first.
    settings.byo.stt = true;
    PipelineRig rig(settings);
    if (c.endpoint) set_stt_endpoint(rig.engine(), EndpointRecord{*c.endpoint, "whisper-1", std::nullopt});
    // The override replaces the configured language for the checks that follow.
    set_language_override(rig.engine(), c.code);
    EXPECT_EQ(check_language_model(rig.engine()), c.at_press);

    // A text retry is held before the capture; new_lines then drops the "armed" line so the
    // comparison starts at the capture line.
    arm_text_retry(rig.engine(), "held");
    rig.new_lines();
    set_capture_samples(rig.engine(), jfk, 1, 16000);
    EXPECT_EQ(process_capture(rig.engine(), nullptr, answering("hello there")), c.result);
    // The held retry is expected gone after every case's capture, refused ones included.
    EXPECT_FALSE(retry_pending(rig.engine())) << "an accepted capture drops the held retry";
    std::vector<std::string> lines = rig.new_lines();
    ASSERT_FALSE(lines.empty());
    // The capture line is the same in every case, since the audio is judged before the language is
    // checked.
    EXPECT_EQ(lines[0], JFK_CAPTURE);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.lines);
  }
}

// A failed decode of a microphone dictation holds its audio; an empty tap within 60 seconds
// replays it once, and a later tap finds nothing to replay.
TEST(ProcessCapture, ATapWithinAMinuteRetriesTheFailedDictation) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(JFK);
  const std::vector<float> jfk = testing::asset_samples(JFK);
  struct Heard {
    std::size_t samples = 0;
    int decodes = 0;
  };
  // The decode keeps a reference to `heard`, which lives for the whole case; with no text it fails
  // as a broken decoder.
  const auto recording = [](Heard& heard, std::optional<std::string> text) -> LocalDecode {
    return [&heard, text](WhisperModel, std::span<const float> samples, int, Language,
                          std::optional<std::string_view>) -> std::expected<Transcript, EngineError> {
      heard.samples = samples.size();
      ++heard.decodes;
      if (!text) return std::unexpected(EngineError::stt("decoder broke"));
      return Transcript{*text, 0.0f, 0.0f};
    };
  };
  const struct {
    const char* what;
    std::chrono::milliseconds wait;
    std::optional<std::string> replay_text;  // none: the replay fails as well
    Result result;
    std::vector<std::string> lines;
  } cases[] = {
      {"replayed after 59.9 s", 59'900ms, "once more", "Once more",
       {"retry: replaying audio", JFK_CAPTURE, "stt: no-speech min=0.000 max=0.000 language=en",
        "pipeline: audio=11.0s raw_chars=9 chars=9 stage=rules cleanup_ms=0"}},
      {"a replay that fails again", 1'000ms, std::nullopt, std::unexpected(EngineError::stt("decoder broke")),
       {"retry: replaying audio", JFK_CAPTURE}},
      {"a tap after 61 s", 61'000ms, "too late", std::unexpected(EngineError::too_short()), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PipelineRig rig;
    Heard heard;
    // The first decode fails and arms an audio retry of 176000 samples, 11.0 s at 16 kHz.
    rig.dictate_through_microphone(jfk);
    EXPECT_EQ(process_capture(rig.engine(), nullptr, recording(heard, std::nullopt)),
              std::unexpected(EngineError::stt("decoder broke")));
    EXPECT_EQ(rig.new_lines(), (std::vector<std::string>{JFK_CAPTURE, "retry: armed kind=audio samples=176000"}));
    EXPECT_TRUE(retry_pending(rig.engine()));

    // Moves the rig's clock by the case's wait; the empty dictation that follows is the tap.
    rig.advance(c.wait);
    rig.dictate_through_microphone({});
    heard = {};
    EXPECT_EQ(process_capture(rig.engine(), nullptr, recording(heard, c.replay_text)), c.result);
    EXPECT_EQ(rig.new_lines(), c.lines);
    // Decoded only within 60 s; after 61 s the tap is judged on its own, empty, audio, which is
    // too short.
    EXPECT_EQ(heard.decodes, c.wait < 60s ? 1 : 0);
    if (heard.decodes > 0) {
      // The replay hands over as many samples as the 16 kHz mono asset holds.
      EXPECT_EQ(heard.samples, jfk.size()) << "replayed as 16 kHz mono";
    }
    EXPECT_FALSE(rig.engine().retry) << "nothing armed by a replay, nothing left after it";
    EXPECT_FALSE(rig.engine().replaying);
  }
}

// A held text is returned unchanged by the next tap within 60 seconds, without another history
// entry, and is then spent.
TEST(ProcessCapture, AnUndeliveredTextComesBackUnchangedFromTheNextTap) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  PipelineRig rig;
  // Arming an empty text holds nothing.
  arm_text_retry(rig.engine(), "");
  EXPECT_FALSE(retry_pending(rig.engine())) << "an empty text is not held";
  arm_text_retry(rig.engine(), "Meet at 5.");

  // A voice note too short to use is no tap: the held text stays.
  set_capture_samples(rig.engine(), std::vector<float>(3200, 0.25f), 1, 16000);
  // 3200 samples are 0.2 s, below the 4800 a capture needs, so the note is refused and the held
  // text stays.
  const Result note = process_capture(rig.engine());
  ASSERT_FALSE(note);
  EXPECT_EQ(fmt_engine_error(note.error()), "capture too short, skipped");
  EXPECT_TRUE(retry_pending(rig.engine()));

  rig.advance(30s);
  rig.dictate_through_microphone({});
  // Ten characters, as the retry lines say; the replayed text is not recorded in the history
  // again.
  EXPECT_EQ(process_capture(rig.engine()), "Meet at 5.");
  EXPECT_EQ(rig.new_lines(),
            (std::vector<std::string>{"retry: armed kind=text chars=10", "retry: replaying text chars=10"}));
  EXPECT_TRUE(rig.engine().history.entries.empty());
  EXPECT_FALSE(rig.engine().last_recorded_text);

  rig.dictate_through_microphone({});
  // The replay is used up, and with no capture at all the result is the same too_short error.
  EXPECT_EQ(process_capture(rig.engine()), std::unexpected(EngineError::too_short())) << "spent";
  EXPECT_EQ(process_capture(rig.engine()), std::unexpected(EngineError::too_short())) << "no capture at all";

  arm_text_retry(rig.engine(), "Später");
  // Clearing logs nothing, which is why the log holds only the two "armed" lines.
  clear_retry(rig.engine());
  EXPECT_FALSE(retry_pending(rig.engine()));
  arm_text_retry(rig.engine(), "Später");
  // Held for exactly 60 seconds the text has expired, and checking drops it from the engine;
  // "Später" counts 6 characters although it takes 7 bytes in UTF-8.
  rig.advance(60s);
  EXPECT_FALSE(retry_pending(rig.engine())) << "expired after 60 whole seconds";
  EXPECT_FALSE(rig.engine().retry);
  EXPECT_EQ(rig.new_lines(),
            (std::vector<std::string>{"retry: armed kind=text chars=6", "retry: armed kind=text chars=6"}));
}

// A dictation is saved and remembered as the last recorded text; the self-test path returns the
// same text but records nothing and clears its self_test flag, and a failed save still leaves the
// text remembered.
TEST(ProcessCapture, RecordsTheResultInTheHistoryUnlessItIsTheSelfTest) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(JFK);
  const std::vector<float> jfk = testing::asset_samples(JFK);
  // "hello there" is 11 characters both before and after the rules stage.
  const std::string done = "pipeline: audio=11.0s raw_chars=11 chars=11 stage=rules cleanup_ms=0";
  const struct {
    const char* what;
    bool self_test;
    bool history_a_folder;
    std::vector<std::string> entries;
    std::optional<std::string> last_recorded;
    std::string last_line;
  } cases[] = {
      {"a dictation", false, false, {"Hello there"}, "Hello there", done},
      {"the self-test", true, false, {}, std::nullopt, "history: self-test reading not recorded"},
      {"history.json a folder: owed to the next save", false, true, {}, "Hello there",
       "history: record failed (history: write: " + testing::FOLDER_IN_PLACE_OF_FILE + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PipelineRig rig;
    // A folder in the file's place makes the history save fail.
    if (c.history_a_folder) std::filesystem::create_directories(rig.data_dir() / "history.json");
    set_capture_samples(rig.engine(), jfk, 1, 16000);
    const Result result = c.self_test ? process_self_test_capture(rig.engine(), nullptr, answering("hello there"))
                                      : process_capture(rig.engine(), nullptr, answering("hello there"));
    EXPECT_EQ(result, "Hello there");
    EXPECT_EQ(rig.new_lines().back(), c.last_line);
    EXPECT_EQ(saved_history_texts(rig.data_dir()), c.entries);
    EXPECT_EQ(rig.engine().last_recorded_text, c.last_recorded);
    EXPECT_FALSE(rig.engine().self_test);
  }
}

// The settings window deletes the saved dictations while one is being
// transcribed: the deletion stays, whether the dictation before it was saved
// or still owed to the file after a failed save, and only the new dictation
// is kept.
TEST(ProcessCapture, SavedDictationsDeletedDuringADictationStayDeleted) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(JFK);
  const std::vector<float> jfk = testing::asset_samples(JFK);
  // Runs once with the first dictation saved and once with it only held in memory after a failed
  // save.
  for (const bool first_save_fails : {false, true}) {
    SCOPED_TRACE(first_save_fails ? "the first save failed" : "the first was saved");
    PipelineRig rig;
    const std::filesystem::path file = rig.data_dir() / "history.json";
    if (first_save_fails) std::filesystem::create_directory(file);  // a folder in the file's place
    set_capture_samples(rig.engine(), jfk, 1, 16000);
    ASSERT_EQ(process_capture(rig.engine(), nullptr, answering("deleted words")), "Deleted words");
    // Removing the folder lets the second dictation's save write the file.
    if (first_save_fails) std::filesystem::remove(file);

    // The decode clears the history through a separate store opened on the same folder while the
    // engine's dictation is still running.
    const LocalDecode deleting_first = [&](WhisperModel, std::span<const float>, int, Language,
                                           std::optional<std::string_view>) -> std::expected<Transcript, EngineError> {
      HistoryStore page = open_history(rig.data_dir(), true);
      EXPECT_TRUE(clear_history(page));
      return Transcript{"new words", 0.125f, 0.5f};
    };
    set_capture_samples(rig.engine(), jfk, 1, 16000);
    ASSERT_EQ(process_capture(rig.engine(), nullptr, deleting_first), "New words");

    // Only the new dictation is saved: the entry from before the deletion is not written back,
    // from the file or from memory.
    EXPECT_EQ(saved_history_texts(rig.data_dir()), std::vector<std::string>{"New words"});
  }
}

// A dictation refused by a password field after its history save failed is
// taken back from what the history owes: the next save never writes it.
TEST(ProcessCapture, ARefusedDictationWhoseSaveFailedIsNeverWritten) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(JFK);
  const std::vector<float> jfk = testing::asset_samples(JFK);
  PipelineRig rig;
  const std::filesystem::path file = rig.data_dir() / "history.json";
  // Every save fails while this folder stands, so the entry is only held in memory.
  std::filesystem::create_directory(file);  // saves fail while a folder is in the file's place
  set_capture_samples(rig.engine(), jfk, 1, 16000);
  ASSERT_EQ(process_capture(rig.engine(), nullptr, answering("secret words")), "Secret words");
  // The take-back succeeds from memory, so the refused text never reaches the file once it can be
  // written.
  EXPECT_TRUE(remove_refused_history_entry(rig.engine()));

  std::filesystem::remove(file);
  set_capture_samples(rig.engine(), jfk, 1, 16000);
  ASSERT_EQ(process_capture(rig.engine(), nullptr, answering("later words")), "Later words");
  EXPECT_EQ(saved_history_texts(rig.data_dir()), std::vector<std::string>{"Later words"});
}

// A text whose delivery failed, replayed by a tap into a password field that
// refuses it, takes its dictation's entry back: the saved one from the file,
// an owed one from memory. The text held may carry the space that joined it
// to the dictation before.
TEST(ProcessCapture, AReplayedTextThatIsRefusedTakesItsEntryBack) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(JFK);
  const std::vector<float> jfk = testing::asset_samples(JFK);
  const struct {
    const char* what;
    bool save_fails;
    std::string held;
  } cases[] = {
      {"the entry was saved", false, "Secret words"},
      {"the entry is owed after a failed save", true, " Secret words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PipelineRig rig;
    const std::filesystem::path file = rig.data_dir() / "history.json";
    if (c.save_fails) std::filesystem::create_directory(file);  // a folder in the file's place
    set_capture_samples(rig.engine(), jfk, 1, 16000);
    ASSERT_EQ(process_capture(rig.engine(), nullptr, answering("secret words")), "Secret words");
    // The held text may differ from the entry's text by a leading space, as in the second case.
    arm_text_retry(rig.engine(), c.held);

    rig.dictate_through_microphone({});
    // The replay returns the held text unchanged, leading space included.
    ASSERT_EQ(process_capture(rig.engine()), c.held);
    // In both cases the replayed text takes back its dictation's entry.
    EXPECT_TRUE(remove_refused_history_entry(rig.engine()));

    if (c.save_fails) std::filesystem::remove(file);
    set_capture_samples(rig.engine(), jfk, 1, 16000);
    ASSERT_EQ(process_capture(rig.engine(), nullptr, answering("later words")), "Later words");
    EXPECT_EQ(saved_history_texts(rig.data_dir()), std::vector<std::string>{"Later words"});
  }
}

// A dictation refused by a password field after its entry was saved, while
// another program holds history.json so that its take-back can neither read
// nor replace the file: the take-back is owed to the file, through a reload
// of the history. Once the file is free, the next reading of it that can
// write it (a reload, else the next dictation's save) takes the entry out,
// before the dictations whose saves failed meanwhile are added; a Delete all
// made meanwhile stays whole.
TEST(ProcessCapture, ARefusedDictationWhoseTakeBackFailedLeavesTheFileOnceItIsFree) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(JFK);
  const std::vector<float> jfk = testing::asset_samples(JFK);
  // What happens between the failed take-back and the next dictation.
  enum class Meanwhile : std::uint8_t {
    Nothing,
    ReloadWhileHeld,
    DictationWhileHeld,
    ReloadOnceFree,
    DeleteAllOnceFree,
  };
  const std::vector<std::string> still_there = {"Kept words", "Secret words"};
  const std::vector<std::string> taken_out = {"Kept words", "Later words"};
  const struct {
    const char* what;
    bool replayed;  // the refused text is a replay of one whose delivery failed
    Meanwhile meanwhile;
    std::vector<std::string> before_next;  // history.json just before the next dictation
    std::vector<std::string> after_next;
  } cases[] = {
      {"a fresh refusal", false, Meanwhile::Nothing, still_there, taken_out},
      {"a refused replay", true, Meanwhile::Nothing, still_there, taken_out},
      {"a fresh refusal, reloaded while the file is held", false, Meanwhile::ReloadWhileHeld, still_there, taken_out},
      {"a refused replay, reloaded while the file is held", true, Meanwhile::ReloadWhileHeld, still_there, taken_out},
      {"a dictation while the file is held", false, Meanwhile::DictationWhileHeld, still_there,
       {"Kept words", "Held words", "Later words"}},
      {"reloaded once the file is free", false, Meanwhile::ReloadOnceFree, {"Kept words"}, taken_out},
      {"Delete all once the file is free", true, Meanwhile::DeleteAllOnceFree, {}, {"Later words"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PipelineRig rig;
    const std::filesystem::path file = rig.data_dir() / "history.json";
    const std::filesystem::path aside = rig.data_dir() / "held.json";
    set_capture_samples(rig.engine(), jfk, 1, 16000);
    // Two dictations saved, the second being the one the password field refuses.
    ASSERT_EQ(process_capture(rig.engine(), nullptr, answering("kept words")), "Kept words");
    set_capture_samples(rig.engine(), jfk, 1, 16000);
    ASSERT_EQ(process_capture(rig.engine(), nullptr, answering("secret words")), "Secret words");
    // The replayed case refuses a replay of the newest text rather than a fresh dictation.
    if (c.replayed) {
      arm_text_retry(rig.engine(), "Secret words");
      rig.dictate_through_microphone({});
      ASSERT_EQ(process_capture(rig.engine()), "Secret words");
    }

    // Held: a folder in the file's place, the file kept aside.
    std::filesystem::rename(file, aside);
    // With a folder in the file's place the take-back can neither read nor write the file, so it
    // fails and is owed.
    std::filesystem::create_directory(file);
    // The call reports the failure, and the file aside still holds both entries.
    EXPECT_FALSE(remove_refused_history_entry(rig.engine()));
    // A reload while the file is held cannot write either, so the owed take-back stays owed.
    if (c.meanwhile == Meanwhile::ReloadWhileHeld) reload_history(rig.engine());
    if (c.meanwhile == Meanwhile::DictationWhileHeld) {
      set_capture_samples(rig.engine(), jfk, 1, 16000);
      // Its save fails, so this dictation is owed to the file alongside the take-back.
      ASSERT_EQ(process_capture(rig.engine(), nullptr, answering("held words")), "Held words");
    }
    std::filesystem::remove(file);
    // The file is back under its name with both entries, as if the other program had let it go.
    std::filesystem::rename(aside, file);
    // A reload that can write the file removes the owed entry now, which the case checks before
    // the next dictation.
    if (c.meanwhile == Meanwhile::ReloadOnceFree) reload_history(rig.engine());
    if (c.meanwhile == Meanwhile::DeleteAllOnceFree) {
      HistoryStore page = open_history(rig.data_dir(), true);
      // Deleting everything once the file is free must stay whole, so the next save writes only
      // the new dictation.
      ASSERT_TRUE(clear_history(page));
    }
    EXPECT_EQ(saved_history_texts(rig.data_dir()), c.before_next);

    // The next dictation's save applies any take-back still owed before adding its own entry and
    // any owed ones, giving the order each case lists.
    set_capture_samples(rig.engine(), jfk, 1, 16000);
    ASSERT_EQ(process_capture(rig.engine(), nullptr, answering("later words")), "Later words");
    EXPECT_EQ(saved_history_texts(rig.data_dir()), c.after_next);
  }
}

// The rules stage always runs first; the model is asked only at a model level, with a back end,
// and when the rules leave text, and a refusal or a failed request falls back to the rules text
// with the stage naming why.
TEST(RunCleanup, UsesTheModelOnlyWhereItIsWantedAndKeptWithinTheGuardrails) {
  testing::EndpointStub endpoint;
  const EndpointClient client = new_endpoint_client(endpoint.url(), "repairer", std::nullopt, 5000, false, false, "");
  // Wraps content in a chat completion body, as the stub sends it back.
  const auto chat = [](std::string content) {
    return testing::EndpointStub::Answer{
        .body = nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
  };
  const std::vector<Language> english = {Language::English};
  const struct {
    const char* what;
    std::string text;
    CleanupLevel level;
    bool backend;
    testing::EndpointStub::Answer answer;
    bool strip_dashes;
    std::string cleaned;
    std::string stage;
    int requests;
  } cases[] = {
      {"level rules", "um so the meeting is at noon", CleanupLevel::Rules, true, {}, true,
       "So the meeting is at noon", "rules", 0},
      {"no back end", "um so the meeting is at noon", CleanupLevel::LocalLlm, false, {}, true,
       "So the meeting is at noon", "unavailable", 0},
      {"nothing left for the model", "...", CleanupLevel::Byo, true, {}, true, "", "rules", 0},
      {"hesitations alone leave nothing", "um, uh.", CleanupLevel::Byo, true, {}, true, "", "rules", 0},
      {"a repair", "so the meeting is at noon tomorrow", CleanupLevel::Byo, true,
       chat("So the meeting is at noon tomorrow."), true, "So the meeting is at noon tomorrow.", "enhanced", 1},
      {"a refusal", "so the meeting is at noon tomorrow", CleanupLevel::LocalLlm, true,
       chat("I'm sorry, I cannot help with that."), true, "So the meeting is at noon tomorrow", "rejected:content", 1},
      {"too many requests", "so the meeting is at noon tomorrow", CleanupLevel::Byo, true,
       {.status = 429, .body = ""}, true, "So the meeting is at noon tomorrow", "failed:rate-limited", 1},
      {"dashes replaced", "first \u2014 second", CleanupLevel::Rules, true, {}, true, "First, second", "rules", 0},
      {"dashes kept", "first \u2014 second", CleanupLevel::Rules, true, {}, false, "First \u2014 second", "rules", 0},
      {"full-width marks always", "\u0633\u0644\u0627\u0645\uFF0C \u062F\u0646\u06CC\u0627", CleanupLevel::Rules,
       true, {}, false, "\u0633\u0644\u0627\u0645\u060C \u062F\u0646\u06CC\u0627", "rules", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases that never reach the model leave the stub's answer empty.
    endpoint.answer_with(c.answer);
    const int before = endpoint.count();
    CleanupSetting setting;
    setting.level = c.level;
    setting.strip_typographic_dashes = c.strip_dashes;
    // A null client is the "no back end" case: the rules text is still returned, with stage
    // "unavailable".
    const CleanupResult result = run_cleanup(c.text, {}, setting, c.backend ? &client : nullptr, english);
    EXPECT_EQ(result.text, c.cleaned);
    EXPECT_EQ(cleanup_stage_name(result.stage), c.stage);
    // The stub's request count is compared per case, so only cases that reach the model send a
    // request.
    EXPECT_EQ(endpoint.count() - before, c.requests);
  }
}

// The whole path through the microphone, optional own transcription and a real local model server,
// where the server's output cannot be predicted, so most checks compare a run with itself.
TEST(ProcessCapture, GoesFromTheMicrophoneThroughTheRealLocalServer) {
  SPRELO_REQUIRE_LLAMA_SERVER();
  SPRELO_REQUIRE_ASSET(testing::CHAT_MODEL);
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(JFK);
  const std::vector<float> jfk = testing::asset_samples(JFK);
  Settings settings = default_settings();
  settings.cleanup.level = CleanupLevel::LocalLlm;
  settings.byo.stt = true;
  PipelineRig rig(settings);
  Engine& engine = rig.engine();
  const auto started = start_local_llm({engine.log, engine.dictionary.entries, 2, engine.local_llm},
                                       {testing::llama_server(), testing::asset_path(testing::CHAT_MODEL)}, 2048, 30000);
  // Both the call and the start it reports have to succeed.
  ASSERT_TRUE(started && *started);
  testing::EndpointStub transcriber;

  std::string long_dictation;
  // 400 repetitions of a 32-character phrase, 12800 characters, are expected to be skipped as too
  // long for the server.
  for (int i = 0; i < 400; ++i) long_dictation += "and the report goes out on time ";
  const struct {
    const char* what;
    std::optional<std::string> transcript;  // from the own transcription endpoint; none: whisper's
    std::optional<std::string> rules_text;  // none: whatever whisper's nonsense gives
    std::optional<std::string> stage;       // none: any the server's nonsense leads to
  } cases[] = {
      {"whisper's text", std::nullopt, std::nullopt, std::nullopt},
      {"the endpoint's text",
       "um so my fellow americans comma ask not what your country can do for you full stop",
       "So my fellow americans, ask not what your country can do for you.", std::nullopt},
      {"a dictation longer than the server's context", long_dictation, std::nullopt, "skipped:too-long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A case with a transcript uses the own endpoint; the others clear it so the local model
    // decodes.
    if (c.transcript) {
      transcriber.answer_with({.body = nlohmann::json{{"text", *c.transcript}}.dump()});
      set_stt_endpoint(engine, EndpointRecord{transcriber.url(), "whisper-1", std::nullopt});
    } else {
      set_stt_endpoint(engine, std::nullopt);
    }
    // Each case dictates twice, once per trace, so the two runs can be compared.
    std::vector<PipelineTrace> traces(2);
    std::vector<Result> results;
    for (PipelineTrace& trace : traces) {
      rig.dictate_through_microphone(jfk);
      results.push_back(process_capture(engine, &trace));
    }
    ASSERT_TRUE(results[0]) << fmt_engine_error(results[0].error());
    // The raw text must be the same both times for the same audio.
    EXPECT_EQ(traces[0].raw_text, traces[1].raw_text);
    ASSERT_TRUE(traces[0].stage);
    const std::string stage = cleanup_stage_name(*traces[0].stage);
    // With no stage expected, value_or makes the check compare the stage with itself.
    EXPECT_EQ(stage, c.stage.value_or(stage));
    // The endpoint case shows the rules dropping "um" and turning the spoken words "comma" and
    // "full stop" into marks.
    EXPECT_EQ(traces[0].rules_text, c.rules_text.value_or(traces[0].rules_text));
    EXPECT_EQ(*results[0], stage == "enhanced" ? *results[0] : traces[0].rules_text)
        << "the rules text unless enhanced";
    ASSERT_TRUE(results[1]);
    // The second result is the newest history entry.
    EXPECT_EQ(engine.history.entries.back().text, *results[1]);
  }
  const auto lines = rig.new_lines();
  // The capture line logged for the speech asset must be among all the lines of the test.
  EXPECT_NE(std::ranges::find(lines, JFK_CAPTURE), lines.end()) << "the voice check found the 4 segments";
}

}  // namespace
}  // namespace sprelo
