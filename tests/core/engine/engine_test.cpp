#include "core/engine/engine.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <format>
#include <functional>
#include <string>
#include <vector>

#include "core/byo/repair_prompt.h"
#include "core/models/cpu_benchmark.h"
#include "core/store/settings_file.h"
#include "core/store/settings_json.h"
#include "core/text/path_text.h"
#include "tests/support/assets.h"
#include "tests/support/byo_printers.h"
#include "tests/support/endpoint_stub.h"
#include "tests/support/files.h"
#include "tests/support/log_lines.h"
#include "tests/support/standin_audio_host.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

using testing::logged_messages;
using testing::StandinAudioHost;
using testing::TempDir;

// A complete English-only model that decodes quickly, and a multilingual one without weights.
constexpr const char* ENGLISH_MODEL = "models/random-s64-l1.en.bin";
constexpr const char* MULTILINGUAL_MODEL = "models/for-tests-ggml-tiny.bin";

// The summary line of a start under default settings with the English-only model and two decode
// threads; cases that change the model, the thread count or the cleanup level spell out their own
// variant.
const std::string CORE_UP = "core up: model=random-s64-l1.en.bin threads=2 device=48000Hz x2ch cleanup=Rules";
// The last line of a start whose voice-activity model could be staged; the start-up test picks its
// vad checks by whether the last line begins "vad: UNAVAILABLE, " instead.
const std::string VAD_LOADED =
    "vad: loaded silero ggml-silero-v6.2.0.bin (885098 bytes) threshold=0.5 min_speech_ms=250";

// Builds the start configuration most tests use: the model name is resolved through the test asset
// folder, while data_dir is taken as given so each test points it at its own TempDir. A caller
// that needs another model or thread count must also pass the arguments before it.
EngineConfig config_in(const std::filesystem::path& data_dir, StandinAudioHost& host,
                       Settings settings = default_settings(), const char* model = ENGLISH_MODEL,
                       std::uint32_t decode_threads = 2) {
  // C++ requires designated initializers to follow the member order of EngineConfig, so a field
  // added here has to go where it sits in that type.
  return {.settings = std::move(settings),
          .data_dir = data_dir,
          .model_path = testing::asset_path(model),
          .decode_threads = decode_threads,
          .audio_host = host};
}

// Starts an engine for tests that expect the start to succeed; on failure value() on the empty
// result throws, which ends the test after the formatted error has been recorded.
Engine started(EngineConfig config) {
  auto engine = start_engine(std::move(config));
  // ADD_FAILURE rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  if (!engine) ADD_FAILURE() << fmt_engine_error(engine.error());
  return std::move(engine).value();
}

// The lines logged since `before` of them were there.
std::vector<std::string> lines_since(const Engine& engine, std::size_t before) {
  const auto lines = logged_messages(engine.log);
  // The start index is clamped to the log's size, so a `before` past the end, say 5 against 3
  // logged lines, gives an empty list instead of an iterator beyond end().
  return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())), lines.end()};
}

// Reads the whole file and turns its bytes into a string unchanged, so a test can compare a file
// byte for byte.
std::string file_text(const std::filesystem::path& path) {
  const auto bytes = testing::read_file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

// Each case names every line one start logs, in order, plus whether the audio stream is left
// playing; after the start the test also checks that the settings copy is the one passed in and
// how the vad fields were filled.
TEST(Engine, StartsUpStepByStepWithItsLogLines) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(MULTILINGUAL_MODEL);
  const struct {
    const char* what;
    // The no-op defaults for set and prepare let a case give only the fields it changes.
    std::function<void(Settings&)> set = [](Settings&) {};
    std::function<void(const std::filesystem::path& data, StandinAudioHost&)> prepare =
        [](const std::filesystem::path&, StandinAudioHost&) {};
    const char* model = ENGLISH_MODEL;
    std::vector<std::string> lines;  // "{data}/" stands for the data directory
    bool stream_plays = false;       // kept running between recordings for instant capture
  } cases[] = {
      {.what = "first start",
       .lines = {"dictionary: entries=1 seeded=true", CORE_UP, "history: enabled=true entries=0", VAD_LOADED}},
      {.what = "second start",
       .prepare =
           [](const std::filesystem::path& data, StandinAudioHost& host) {
             // A first engine on the same data directory records one entry and is destroyed at the
             // end of this lambda, before the case's own start; its log file is removed so the
             // second start's log holds only its own lines.
             Engine first = started(config_in(data, host));
             // The second argument is the entry's time, 1 second after the Unix epoch.
             ASSERT_TRUE(record_history(first.history, "earlier", 1));
             std::filesystem::remove(first.log.path);
           },
       .lines = {"dictionary: entries=1 seeded=false", CORE_UP, "history: enabled=true entries=1", VAD_LOADED}},
      {.what = "Urdu with an English-only model",
       .set = [](Settings& s) { s.primary_language = Language::Urdu; },
       .lines = {"dictionary: entries=1 seeded=true", CORE_UP,
                 "stt: WARNING configured language 'ur' needs a multilingual model, but the loaded model is "
                 "English-only; non-English dictation will be mistranscribed until a multilingual model is installed",
                 "history: enabled=true entries=0", VAD_LOADED}},
      {.what = "Urdu with a multilingual model",
       .set = [](Settings& s) { s.primary_language = Language::Urdu; },
       .model = MULTILINGUAL_MODEL,
       .lines = {"dictionary: entries=1 seeded=true",
                 "core up: model=for-tests-ggml-tiny.bin threads=2 device=48000Hz x2ch cleanup=Rules",
                 "history: enabled=true entries=0", VAD_LOADED}},
      {.what = "instant capture and a clean-up model",
       .set =
           [](Settings& s) {
             // Instant capture arms before anything else, so its line comes first, and the stream
             // is expected to stay playing after the start.
             s.instant_capture = true;
             // The cleanup level only changes the cleanup= field of the summary line.
             s.cleanup.level = CleanupLevel::LocalLlm;
           },
       .lines = {"audio: instant capture=true (A6.3a pre-roll armed)", "dictionary: entries=1 seeded=true",
                 "core up: model=random-s64-l1.en.bin threads=2 device=48000Hz x2ch cleanup=LocalLlm",
                 "history: enabled=true entries=0", VAD_LOADED},
       .stream_plays = true},
      {.what = "instant capture that cannot play",
       .set = [](Settings& s) { s.instant_capture = true; },
       .prepare = [](const std::filesystem::path&, StandinAudioHost& host) { host.fail_play("refused", 1); },
       .lines = {"audio: instant capture FAILED to arm (audio: instant capture resume: refused)",
                 "dictionary: entries=1 seeded=true", CORE_UP, "history: enabled=true entries=0", VAD_LOADED}},
      {.what = "history off",
       .set = [](Settings& s) { s.history_enabled = false; },
       .prepare =
           [](const std::filesystem::path& data, StandinAudioHost&) {
             // A history file holding one entry, which the disabled history must report as
             // entries=0.
             testing::write_file_bytes(data / "history.json", R"([{"at_unix_secs": 1, "text": "kept"}])");
           },
       .lines = {"dictionary: entries=1 seeded=true", CORE_UP, "history: enabled=false entries=0", VAD_LOADED}},
      {.what = "unparsable stores",
       .set = [](Settings& s) { s.cleanup.level = CleanupLevel::Byo; },
       .prepare =
           [](const std::filesystem::path& data, StandinAudioHost&) {
             // Truncated JSON for the dictionary and an object where the history expects an array:
             // the start goes on with both stores empty and logs the parse error of each, and the
             // Byo level shows in the summary line.
             testing::write_file_bytes(data / "dictionary.json", "{");
             testing::write_file_bytes(data / "history.json", "{}");
           },
       .lines = {"dictionary: unreadable, using empty (settings: parse {data}/dictionary.json: EOF while parsing an "
                 "object at line 1 column 2)",
                 "core up: model=random-s64-l1.en.bin threads=2 device=48000Hz x2ch cleanup=Byo",
                 "history: enabled=true entries=0 note=unreadable, starting empty (invalid type: map, expected a "
                 "sequence at line 1 column 1)",
                 VAD_LOADED}},
      {.what = "a file where the voice-activity folder belongs",
       .prepare = [](const std::filesystem::path& data,
                     StandinAudioHost&) { testing::write_file_bytes(data / "vad", "not a folder"); },
       .lines = {"dictionary: entries=1 seeded=true", CORE_UP, "history: enabled=true entries=0",
                 "vad: UNAVAILABLE, staging the model failed: create {data}/vad: Not a directory"}},
  };
  // Settings are changed before prepare runs and prepare runs before the case's start, so a
  // prepare step may itself start an engine on the same directory.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    StandinAudioHost host;
    Settings settings = default_settings();
    c.set(settings);
    c.prepare(dir.path(), host);
    Engine engine = started(config_in(dir.path(), host, settings, c.model));

    // Only the first "{data}/" of a line is replaced; 7 is the length of "{data}/", and appending
    // "" to the path makes path_text end with the platform's separator.
    std::vector<std::string> expected = c.lines;
    for (std::string& line : expected) {
      // The data directory and the separator after it, as the system writes them.
      if (const auto at = line.find("{data}/"); at != std::string::npos) line.replace(at, 7, path_text(dir.path() / ""));
    }
    // The whole list is compared, so an extra, missing or reordered line fails the case.
    EXPECT_EQ(logged_messages(engine.log), expected);
    EXPECT_EQ(engine.settings, settings);
    EXPECT_EQ(host.playing(), c.stream_plays);
    // Which checks apply is taken from the expected last line, not from the engine.
    if (expected.back().starts_with("vad: UNAVAILABLE, ")) {
      EXPECT_EQ(engine.vad, nullptr);
      // 18 is the length of the prefix "vad: UNAVAILABLE, ", so vad_unavailable must hold just the
      // reason, for example "staging the model failed: create ...: Not a directory".
      EXPECT_EQ(engine.vad_unavailable, expected.back().substr(18));
    } else {
      EXPECT_NE(engine.vad, nullptr);
      EXPECT_EQ(engine.vad_unavailable, std::nullopt);
    }
  }
}

// A missing model file and then an absent input device each make the start fail with their own
// error, and neither writes a log line into the data directory.
TEST(Engine, OnlyTheSpeechModelAndTheMicrophoneFailTheStart) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  TempDir dir;
  StandinAudioHost host;
  EngineConfig no_model = config_in(dir.path(), host);
  // A file name in the fresh directory, so the model load fails.
  no_model.model_path = dir.path() / "missing.bin";
  auto engine = start_engine(std::move(no_model));
  ASSERT_FALSE(engine);
  EXPECT_EQ(engine.error(), EngineError::stt("model load: Failed to create a new whisper context."));
  EXPECT_EQ(logged_messages(log_file_path(dir.path())), std::vector<std::string>{});

  // The model loaded before the microphone failed is released (LeakSanitizer checks).
  host.set_device_present(false);
  // The same directory and host: this time the model loads and the missing device is what fails
  // the start.
  engine = start_engine(config_in(dir.path(), host));
  ASSERT_FALSE(engine);
  EXPECT_EQ(engine.error(), EngineError::audio("no default input device"));
  EXPECT_EQ(logged_messages(log_file_path(dir.path())), std::vector<std::string>{});
}

TEST(Engine, CapturesAreHandedOverWithTheirFormat) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  TempDir dir;
  StandinAudioHost host;
  Engine engine = started(config_in(dir.path(), host));

  // The host hears four samples and settle lets them reach the engine; the input level is 0.4, the
  // largest magnitude among them, taken from -0.4.
  ASSERT_TRUE(start_capture(engine));
  host.hear({0.1f, -0.4f, 0.2f, 0.3f});
  host.settle();
  EXPECT_FLOAT_EQ(input_level(engine), 0.4f);
  ASSERT_TRUE(finish_capture(engine));
  // Samples are handed over as heard; the format stays empty, meaning the device's own 2 channels
  // at 48 kHz.
  EXPECT_EQ(engine.pending_capture, (std::vector<float>{0.1f, -0.4f, 0.2f, 0.3f}));
  EXPECT_EQ(engine.capture_format, std::nullopt) << "the microphone's own format, 2 channels at 48 kHz";

  // Injects a capture said to be 1 channel at 16 kHz; when pausing the device then fails,
  // finish_capture reports "pause: stuck" yet leaves the injected capture and its format in place.
  set_capture_samples(engine, {0.5f, 0.5f}, 1, 16000);
  host.fail_pause("stuck");
  EXPECT_EQ(finish_capture(engine), std::unexpected(EngineError::audio("pause: stuck")));
  EXPECT_EQ(engine.pending_capture, (std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(engine.capture_format, (CaptureFormat{1, 16000}));

  host.fail_pause(std::nullopt);
  // With pausing working again, a new capture drops the pending samples and their format before
  // recording.
  ASSERT_TRUE(start_capture(engine));
  EXPECT_EQ(engine.pending_capture, std::nullopt);
  EXPECT_EQ(engine.capture_format, std::nullopt);
  ASSERT_TRUE(finish_capture(engine));
}

// Each case changes one field of a copy of the settings, applies it, and checks whether a restart
// is reported, the lines logged by the call and a case-specific check.
TEST(Engine, AppliesSavedSettingsLiveAndTellsWhenOnlyARestartCan) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  using Check = std::function<void(Engine&, StandinAudioHost&)>;
  // Used where a case needs no arranging or no extra check.
  const Check nothing = [](Engine&, StandinAudioHost&) {};
  const struct {
    const char* what;
    std::function<void(Settings&)> change;
    bool restart;
    std::vector<std::string> lines;
    Check arrange;
    Check check;
  } cases[] = {
      {"theme only", [](Settings& s) { s.theme = Theme::Dark; }, false, {}, nothing, nothing},
      {"a model pinned", [](Settings& s) { s.model = "ggml-base.bin"; }, true, {}, nothing,
       [](Engine& engine, StandinAudioHost&) {
         // Applying the same settings again reports no restart: only the save that brings a
         // restart-only change returns true.
         EXPECT_FALSE(apply_engine_settings(engine, engine.settings)) << "only the save that brings the change";
       }},
      {"a thread count set", [](Settings& s) { s.stt_threads = 4; }, true, {}, nothing, nothing},
      {"history off, then on",
       [](Settings& s) { s.history_enabled = false; },
       false,
       {},
       [](Engine& engine, StandinAudioHost&) { ASSERT_TRUE(record_history(engine.history, "dictated", 1)); },
       [](Engine& engine, StandinAudioHost&) {
         // Turning history off removes the file and empties the entries, although arrange had
         // recorded one.
         EXPECT_FALSE(std::filesystem::exists(engine.history.path));
         EXPECT_TRUE(engine.history.entries.empty());
         // A reload keeps following the settings copy, so history stays disabled.
         reload_history(engine);
         EXPECT_FALSE(engine.history.enabled);

         Settings on = engine.settings;
         on.history_enabled = true;
         // Turning history back on needs no restart; the reload that follows enables it, still
         // empty.
         EXPECT_FALSE(apply_engine_settings(engine, on));
         reload_history(engine);
         EXPECT_TRUE(engine.history.enabled);
         EXPECT_TRUE(engine.history.entries.empty());

         // An object where an array belongs makes the reload log a note and start empty, just as
         // at start-up.
         testing::write_file_bytes(engine.history.path, "{}");
         const std::size_t before = logged_messages(engine.log).size();
         reload_history(engine);
         EXPECT_EQ(lines_since(engine, before),
                   std::vector<std::string>{"history: reload note=unreadable, starting empty (invalid type: map, "
                                            "expected a sequence at line 1 column 1)"});
       }},
      {"instant capture on", [](Settings& s) { s.instant_capture = true; }, false, {"audio: instant capture=true"},
       nothing, [](Engine&, StandinAudioHost& host) { EXPECT_TRUE(host.playing()); }},
      {"instant capture that cannot play",
       [](Settings& s) { s.instant_capture = true; },
       false,
       {"audio: could not apply instant capture (audio: instant capture resume: refused)"},
       [](Engine&, StandinAudioHost& host) { host.fail_play("refused"); },
       [](Engine&, StandinAudioHost& host) { EXPECT_FALSE(host.playing()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    StandinAudioHost host;
    Engine engine = started(config_in(dir.path(), host));
    // Arrange runs before the log is counted, so only the lines of apply_engine_settings are
    // compared.
    c.arrange(engine, host);
    const std::size_t before = logged_messages(engine.log).size();
    Settings changed = engine.settings;
    c.change(changed);

    EXPECT_EQ(apply_engine_settings(engine, changed), c.restart);
    EXPECT_EQ(engine.settings, changed) << "the copy is replaced whatever was applied";
    EXPECT_EQ(lines_since(engine, before), c.lines);
    c.check(engine, host);
  }
}

// The text last recorded is taken out of the history only when the newest entry equals it, and the
// engine reports whether it removed one.
TEST(Engine, TakesBackARefusedDictationOnlyWhenItIsTheNewestEntry) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  const struct {
    const char* what;
    std::vector<std::string> history;
    bool unsaveable;
    bool removed;
    std::vector<std::string> left;
    std::string line;
  } cases[] = {
      {"newest equal", {"first", "hello"}, false, true, {"first"}, "history: refused entry removed=true"},
      {"newest differs", {"hello", "later"}, false, false, {"hello", "later"}, "history: refused entry removed=false"},
      {"history empty", {}, false, false, {}, "history: refused entry removed=false"},
      {"history cannot be saved: taken out once the file is back", {"hello"}, true, false, {},
       "history: refused entry NOT removed (history: write: " + testing::FOLDER_IN_PLACE_OF_FILE + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    StandinAudioHost host;
    Engine engine = started(config_in(dir.path(), host));
    // Entries are recorded in order, so the last text of a case is the newest entry.
    for (const std::string& text : c.history) ASSERT_TRUE(record_history(engine.history, text, 1));
    // A folder in the file's place for the call, the file kept aside.
    const std::filesystem::path file = dir.path() / "history.json";
    const std::filesystem::path aside = dir.path() / "kept.json";
    // In this case the take-back is expected to fail with the write error, yet once the file is
    // put back open_history must show the entry gone.
    if (c.unsaveable) {
      std::filesystem::rename(file, aside);
      std::filesystem::create_directory(file);
    }
    // Set directly, as if "hello" had just been dictated and recorded.
    engine.last_recorded_text = "hello";
    const std::size_t before = logged_messages(engine.log).size();

    EXPECT_EQ(remove_refused_history_entry(engine), c.removed);
    // The first call takes the text whatever its outcome, so a second call finds nothing to
    // remove.
    EXPECT_EQ(remove_refused_history_entry(engine), false) << "the text is taken by the first call";
    // A single line across both calls: the second call logs nothing.
    EXPECT_EQ(lines_since(engine, before), std::vector<std::string>{c.line});
    if (c.unsaveable) {
      std::filesystem::remove(file);
      std::filesystem::rename(aside, file);
    }
    std::vector<std::string> left;
    // Opening a fresh store from the folder shows what was saved, not what the engine holds in
    // memory.
    for (const HistoryEntry& entry : open_history(dir.path(), true).entries) left.push_back(entry.text);
    EXPECT_EQ(left, c.left) << "as saved";
  }
}

// The system prompt for the cleanup endpoint is built when the endpoint is set, from the custom
// words at that moment, and is not rebuilt when the dictionary changes later.
TEST(Engine, TheCleanupEndpointPromptHoldsTheCustomWordsItWasSetWith) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  testing::EndpointStub stub;
  // Every request gets a chat completion whose message says "Fine."
  stub.answer_with({.body = R"({"choices":[{"message":{"content":"Fine."}}]})"});
  // Reads the content of the first message in the last request the stub received.
  const auto system_prompt = [&] {
    return nlohmann::json::parse(stub.last().body)["messages"][0]["content"].get<std::string>();
  };
  TempDir dir;
  StandinAudioHost host;
  Engine engine = started(config_in(dir.path(), host));
  // Only each entry's written form goes into the prompt, in the order given, so the spelling
  // "zita" never appears.
  set_dictionary_entries(engine, {{"Zeta", {"zita"}}, {"Alpha", {}}});
  set_cleanup_endpoint(engine, EndpointRecord{stub.url("/v1/"), "repairer", std::nullopt});
  ASSERT_TRUE(engine.cleanup_endpoint);

  // The repair prompt, a blank line, then the terms joined by ", " and ended with a full stop.
  const std::string with_both =
      std::string(repair_prompt()) + "\n\nSpell these terms exactly as written if they occur: Zeta, Alpha.";
  EXPECT_EQ(engine.cleanup_endpoint->clean("hello"), ChatOutcome::text("Fine."));
  EXPECT_EQ(system_prompt(), with_both);

  set_dictionary_entries(engine, {{"Gamma", {}}});
  EXPECT_EQ(engine.cleanup_endpoint->clean("hello"), ChatOutcome::text("Fine."));
  EXPECT_EQ(system_prompt(), with_both) << "fixed until the endpoint is set again";

  // Setting the endpoint again rebuilds the prompt from the current dictionary, now Gamma alone.
  set_cleanup_endpoint(engine, EndpointRecord{stub.url(), "repairer", std::nullopt});
  EXPECT_EQ(engine.cleanup_endpoint->clean("hello"), ChatOutcome::text("Fine."));
  EXPECT_TRUE(system_prompt().ends_with("occur: Gamma.")) << system_prompt();
}

// The same record is set for both own endpoints, and both clients must carry the trimmed base URL,
// the model, the key and the timeout from the settings; a loopback address counts as local, any
// other as external.
TEST(Engine, OwnEndpointsAreExternalUnlessOnThisMachine) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  const struct {
    const char* stored;
    const char* base_url;
    bool external;
    std::string kind;
  } cases[] = {
      {" http://127.0.0.1:9/v1/ ", "http://127.0.0.1:9", false, "kind=LocalLoopback external=false"},
      {"http://192.0.2.1", "http://192.0.2.1", true, "kind=External external=true"},  // never contacted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir dir;
    StandinAudioHost host;
    Settings settings = default_settings();
    // A timeout other than the default, to show it reaches both clients.
    settings.byo.timeout_ms = 1234;
    Engine engine = started(config_in(dir.path(), host, settings));
    const std::size_t before = logged_messages(engine.log).size();
    const EndpointRecord record{c.stored, "m", "secret"};

    set_cleanup_endpoint(engine, record);
    set_stt_endpoint(engine, record);
    ASSERT_TRUE(engine.cleanup_endpoint && engine.stt_endpoint);
    for (const auto* client : {&*engine.cleanup_endpoint, &*engine.stt_endpoint}) {
      EXPECT_EQ(client->base_url, c.base_url);
      EXPECT_EQ(client->model, "m");
      EXPECT_EQ(client->key, "secret");
      EXPECT_EQ(client->external, c.external);
      EXPECT_EQ(client->timeout_ms, 1234u);
      EXPECT_FALSE(client->thinking_off);
    }
    // The transcription client carries an empty system prompt.
    EXPECT_EQ(engine.stt_endpoint->system_prompt, "");

    // Setting nullopt clears each endpoint, and the four lines come in call order.
    set_cleanup_endpoint(engine, std::nullopt);
    set_stt_endpoint(engine, std::nullopt);
    EXPECT_FALSE(engine.cleanup_endpoint);
    EXPECT_FALSE(engine.stt_endpoint);
    EXPECT_EQ(lines_since(engine, before),
              (std::vector<std::string>{"byo: cleanup endpoint set " + c.kind, "byo: stt endpoint set " + c.kind,
                                        "byo: cleanup endpoint cleared", "byo: stt endpoint cleared"}));
  }
}

// A requested thread count is raised to 1 at least and capped at 512, and the count used is what
// the summary line reports.
TEST(Engine, DecodesOnOneThreadAtLeastAndOnGgmlsMostAtMost) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  const struct {
    std::uint32_t asked;
    std::uint32_t used;
  } cases[] = {{0, 1}, {4294967292u, 512}};
  for (const auto& c : cases) {
    TempDir dir;
    StandinAudioHost host;
    Engine engine = started(config_in(dir.path(), host, default_settings(), ENGLISH_MODEL, c.asked));
    EXPECT_EQ(engine.decode_threads, c.used);
    // Index 1 because the dictionary line comes first.
    EXPECT_EQ(logged_messages(engine.log).at(1),
              std::format("core up: model=random-s64-l1.en.bin threads={} device=48000Hz x2ch cleanup=Rules", c.used));
    // Only the one-thread engine transcribes the benchmark signal, to show decoding still gives
    // text on a single thread.
    if (c.used == 1) {
      auto text = benchmark_transcribe(engine, benchmark_signal(), 1, BENCHMARK_SAMPLE_RATE);
      ASSERT_TRUE(text) << fmt_engine_error(text.error());
      EXPECT_FALSE(text->empty());
    }
  }
}

// Storing a benchmark result rereads the saved settings file and adds the measurement to it, so
// values saved after the engine started survive; an unparsable file is left alone while the
// engine's copy still changes.
TEST(Engine, StoringAMeasurementKeepsEveryOtherSavedSetting) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  // Settings with another hotkey, saved to the file after the engine has started, so the engine's
  // copy still holds the default hotkey.
  Settings saved_meanwhile = default_settings();
  saved_meanwhile.hotkey = {.vk = 119, .vk2 = std::nullopt, .toggle = false};  // F8
  const struct {
    const char* what;
    std::optional<std::string> file;  // none: no file
    bool stored;
    std::optional<Settings> file_after;  // none: the file is as it was
  } cases[] = {
      {"a hotkey saved meanwhile", settings_to_json(saved_meanwhile, JsonLayout::Pretty).value(), true,
       [&] {
         Settings expected = saved_meanwhile;
         expected.cpu_benchmark_ms = 1234;
         return expected;
       }()},
      {"no file", std::nullopt, true,
       [] {
         Settings expected = default_settings();
         expected.cpu_benchmark_ms = 1234;
         return expected;
       }()},
      {"an unparsable file", R"({"hotkey": )", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    StandinAudioHost host;
    Engine engine = started(config_in(dir.path(), host));
    // Written after the start, so the file differs from the engine's copy.
    if (c.file) testing::write_file_bytes(settings_path(dir.path()), *c.file);

    const auto stored = store_cpu_benchmark(engine, 1234);
    EXPECT_EQ(stored.has_value(), c.stored);
    EXPECT_EQ(engine.settings.cpu_benchmark_ms, 1234u) << "the engine's copy changes either way";
    if (c.file_after) {
      // The file must hold its own settings with the measurement added, which for the first case
      // means the F8 hotkey rather than the engine's default.
      EXPECT_EQ(read_settings(dir.path()).value(), c.file_after);
    } else {
      // The error text is only checked for its leading "parse ".
      EXPECT_EQ(stored.error().text().substr(0, 6), "parse ");
      EXPECT_EQ(file_text(settings_path(dir.path())), c.file.value()) << "left byte for byte";
    }
  }
}

// Named stores the observed name, NotObserved leaves the stored value, and NoneFound clears it;
// the settings file is written only when the value actually changes.
TEST(Engine, StoresTheGraphicsBackendOnlyWhenItChanged) {
  SPRELO_REQUIRE_ASSET(ENGLISH_MODEL);
  using Kind = ObservedGpuBackend::Kind;
  const struct {
    std::optional<std::string> current;
    ObservedGpuBackend observed;
    std::optional<std::string> stored;  // in the copy, and in the file when written
    bool written;
  } cases[] = {
      {"Vulkan0", {Kind::Named, "Vulkan0"}, "Vulkan0", false},
      {"Vulkan0", {Kind::NotObserved, ""}, "Vulkan0", false},
      {std::nullopt, {Kind::NoneFound, ""}, std::nullopt, false},
      {"Vulkan0", {Kind::NoneFound, ""}, std::nullopt, true},
      {std::nullopt, {Kind::Named, "CUDA0"}, "CUDA0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current.value_or("none") + " to " + c.observed.name);
    TempDir dir;
    StandinAudioHost host;
    Settings settings = default_settings();
    // The backend is already set in the settings the engine starts with.
    settings.gpu_backend = c.current;
    Engine engine = started(config_in(dir.path(), host, settings));

    ASSERT_TRUE(store_gpu_backend(engine, c.observed));
    EXPECT_EQ(engine.settings.gpu_backend, c.stored);
    // A start alone writes no settings file, so the file exists only when store_gpu_backend wrote
    // it.
    EXPECT_EQ(std::filesystem::exists(settings_path(dir.path())), c.written);
    if (c.written) {
      EXPECT_EQ(read_settings(dir.path()).value()->gpu_backend, c.stored);
    }
  }
}

}  // namespace
}  // namespace sprelo
