// Scenarios of the dictation cycle: the real runtime thread and engine on the
// stand-in loop, each a list of steps (presses, speech, releases, the clock
// moving on, the window in front changing) and what they must lead to: the
// runtime's log lines, the pill's states, the texts pasted, the events to
// the pages and the rating record.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/runtime/history_retry.h"
#include "app/runtime/runtime.h"
#include "app/voice_note.h"
#include "core/store/rating.h"
#include "winshell/credentials.h"
#include "tests/app/runtime/runtime_rig.h"
#include "tests/support/history_texts.h"
#include "tests/support/store_faults.h"

namespace sprelo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::RuntimeRig;
using testing::WRITER_PROCESS;
using testing::WRITER_WINDOW;

using Step = std::function<void(RuntimeRig&)>;

// Decoded once and kept for the whole run, so every dictation step feeds the same samples without
// reading the file again.
const std::vector<float>& jfk() {
  static const std::vector<float> samples = testing::asset_samples(testing::JFK);
  return samples;
}

// Shift held at the press picks the secondary language, shown on the pill as "listening ES" rather
// than "listening EN".
Step press(bool shift = false) {
  return [=](RuntimeRig& rig) { rig.press(shift); };
}
Step release() {
  return [](RuntimeRig& rig) { rig.release(); };
}
// A whole dictation of jfk.wav.
Step dictate(bool shift = false) {
  // Press, speech and release in one step, so the samples reach the runtime between the press and
  // the release.
  return [=](RuntimeRig& rig) {
    rig.press(shift);
    rig.say(jfk());
    rig.release();
  };
}
// A tap of the hotkey: too short to be a dictation.
Step tap() {
  // Nothing is said between press and release, which the pipeline logs as TOO_SHORT unless a kept
  // text is waiting to be replayed.
  return [](RuntimeRig& rig) {
    rig.press();
    rig.release();
  };
}
// Moves the rig's clock; the timed rules the scenarios test, such as the 30 s joining window, the
// 60 s retry window and the notice hiding after 4 s, depend on it.
Step after(milliseconds time) {
  return [=](RuntimeRig& rig) { rig.advance(time); };
}
// Puts the writer's window in front, the target that PASTED_12 names as writer.exe.
Step front_writer() {
  return [](RuntimeRig& rig) { rig.front(WRITER_WINDOW, WRITER_PROCESS); };
}
// Puts the program's own window in front, where a dictation is kept rather than inserted unless a
// route of the settings window is armed.
Step front_own() {
  return [](RuntimeRig& rig) { rig.front_own(); };
}
Step other_key() {
  // Counts one more real key press in the shared hotkey state, which is enough to keep the next
  // dictation from being joined to the last by a space.
  return [](RuntimeRig&) { hotkey_state().real_presses.fetch_add(1); };
}
// Wraps a one-off action so it can sit in a scenario's list of steps.
Step do_this(std::function<void(RuntimeRig&)> step) { return step; }

const std::string START = "hotkey: start (lost-ups repaired so far: 0)";
const std::string STOP = "hotkey: stop (lost-ups repaired so far: 0)";
// "Achievements" has 12 characters; a joined second dictation pastes " Achievements", 13.
const std::string PASTED_12 = "inject: 0 ms end-to-end; 12 chars via Paste into writer.exe ok=true [...]";
const std::string TEXT = "Achievements";
// The multilingual test model has no weights: it hears nothing in any language.
const std::string NOTHING_HEARD =
    "pipeline: the recording produced no words, which usually means the microphone is muted or another application "
    "has it";
// Logged for a capture with nothing in it; such a cycle leaves the rating record's last_failed
// true.
const std::string TOO_SHORT = "pipeline: capture too short, skipped";

// One scenario: prepare runs before the settings are written and the runtime starts, then the
// steps run in order, and every field below is compared with what the rig recorded.
struct Scenario {
  const char* name;
  std::function<void(RuntimeRig&, Settings&)> prepare;
  std::vector<Step> steps;
  std::vector<std::string> lines;
  std::vector<std::string> pill;
  std::vector<std::string> pasted;
  std::vector<std::string> events;
  // Counts delivered dictations; text sent to the settings window's self-test card or try-it box
  // does not add to it.
  std::uint32_t rating_successes;
  bool rating_last_failed;
};

// Leaves the rig and the settings as test_settings() made them.
const auto as_is = [](RuntimeRig&, Settings&) {};

const std::string SECURE_NOTICE = "notice Password field, nothing inserted";
const std::string RETRY_NOTICE = "notice Not inserted, tap the hotkey to retry";
const std::string OWN_WINDOW_NOTICE = "notice Sprelo was in front, nothing inserted. Tap the hotkey to retry";
const std::string ELEVATED_NOTICE = "notice Window runs as administrator, nothing inserted. Tap the hotkey to retry";
// Pill states of a kept text: the dictation's listening and hidden, the notice and its hiding,
// then the replaying tap's own listening and hidden.
const std::vector<std::string> KEPT_THEN_TAPPED = {"listening EN", "hidden",       OWN_WINDOW_NOTICE,
                                                   "hidden",       "listening EN", "hidden"};

// An administrator's console: a process that runs above the program.
constexpr std::uint32_t ELEVATED_PROCESS = 4343;
// Gives the console a path and ranks the integrity levels, so the runtime sees ELEVATED_PROCESS
// above its own process while the writer runs at the same level.
const auto elevated_console = [](RuntimeRig& rig, Settings&) {
  rig.desktop.image_paths[ELEVATED_PROCESS] = "C:\\Windows\\System32\\cmd.exe";
  rig.desktop.integrity_levels = {{rig.desktop.own_process, MEDIUM_INTEGRITY},
                                  {WRITER_PROCESS, MEDIUM_INTEGRITY},
                                  {ELEVATED_PROCESS, HIGH_INTEGRITY}};
};

// Runs each scenario on a runtime of its own and compares what came of it.
void run_scenarios(const std::vector<Scenario>& scenarios) {
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // A fresh rig and fresh settings for each scenario, so no state carries from one to the next.
    Settings settings = RuntimeRig::test_settings();
    RuntimeRig rig(std::nullopt);
    // Prepare runs before the settings are written, so its changes to them reach the runtime as it
    // starts.
    scenario.prepare(rig, settings);
    ASSERT_TRUE(write_settings(settings, rig.data_dir()));
    rig.start();
    ASSERT_TRUE(rig.live);
    // Lines logged while starting are dropped, so lines holds only what the steps caused.
    rig.skip_lines();
    for (const Step& step : scenario.steps) step(rig);

    EXPECT_EQ(rig.cycle_lines(), scenario.lines);
    EXPECT_EQ(rig.pill.states, scenario.pill);
    EXPECT_EQ(rig.clipboard.pasted, scenario.pasted);
    EXPECT_EQ(rig.events.events(), scenario.events);
    // Read after all the steps, so the record sums every dictation of the scenario.
    const RatingRecord rating = load_rating(rig.data_dir()).record;
    EXPECT_EQ(rating.successes, scenario.rating_successes);
    EXPECT_EQ(rating.last_failed, scenario.rating_last_failed);
  }
}

// A dictation delivered into the window in front, and the joining space.
TEST(DictationCycle, Delivery) {
  // Each scenario needs the English model and the jfk recording.
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::JFK);
  // A second dictation 10 s later is joined with a space; another key press, a 30 s gap or another
  // window in front each start afresh, and all four dictations count as successes.
  run_scenarios({
      {"a dictation into a text field", as_is, {dictate()}, {START, STOP, PASTED_12},
       {"listening EN", "hidden"}, {TEXT}, {}, 1, false},
      {"a second dictation into the same window within 30 s is joined by a space", as_is,
       {dictate(), after(seconds(10)), dictate()},
       {START, STOP, PASTED_12, START, STOP,
        "inject: 0 ms end-to-end; 13 chars via Paste into writer.exe ok=true [...]"},
       {"listening EN", "hidden", "listening EN", "hidden"}, {TEXT, " " + TEXT}, {}, 2, false},
      {"no joining space after another key, after 30 s or into another window", as_is,
       {dictate(), other_key(), dictate(), after(seconds(30)), dictate(),
        do_this([](RuntimeRig& rig) { rig.front(testing::OTHER_WINDOW, WRITER_PROCESS); }), dictate()},
       {START, STOP, PASTED_12, START, STOP, PASTED_12, START, STOP, PASTED_12, START, STOP, PASTED_12},
       {"listening EN", "hidden", "listening EN", "hidden", "listening EN", "hidden", "listening EN", "hidden"},
       {TEXT, TEXT, TEXT, TEXT}, {}, 4, false},
  });
}

// A text that could not be delivered is kept, and a tap delivers it.
TEST(DictationCycle, KeptText) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::JFK);
  // A tap 59 s after a failed insertion still replays the kept text, while one after 61 s is only
  // a short capture, and the failure then stays in the rating record.
  run_scenarios({
      {"the own window in front: the text is kept, the notice says why, and a tap in the intended window "
       "delivers it",
       as_is, {front_own(), dictate(), front_writer(), after(seconds(20)), tap()},
       {START, STOP, "pipeline: foreground is sprelo itself — not injecting", "retry: armed kind=text chars=12",
        START, STOP, "retry: replaying text chars=12", PASTED_12},
       KEPT_THEN_TAPPED, {TEXT}, {}, 1, false},
      {"an elevated window in front: nothing is tried there, the text is kept and a tap in another window "
       "delivers it",
       elevated_console,
       {do_this([](RuntimeRig& rig) { rig.front(testing::OTHER_WINDOW, ELEVATED_PROCESS); }), dictate(),
        front_writer(), after(seconds(20)), tap()},
       {START, STOP, "pipeline: foreground cmd.exe runs at a higher integrity level — not injecting",
        "retry: armed kind=text chars=12", START, STOP, "retry: replaying text chars=12", PASTED_12},
       {"listening EN", "hidden", ELEVATED_NOTICE, "hidden", "listening EN", "hidden"}, {TEXT}, {}, 1, false},
      {"a window at our own level takes the text", elevated_console, {dictate()}, {START, STOP, PASTED_12},
       {"listening EN", "hidden"}, {TEXT}, {}, 1, false},
      {"a failed insertion, then a tap within 60 s delivers the kept text",
       [](RuntimeRig& rig, Settings&) { rig.keyboard_input.accepted_per_batch = 0; },
       {dictate(), do_this([](RuntimeRig& rig) { rig.keyboard_input.accepted_per_batch.reset(); }),
        after(seconds(59)), tap()},
       {START, STOP, "inject: 0 ms end-to-end; 12 chars via Type into writer.exe ok=false [...]",
        "retry: armed kind=text chars=12", START, STOP, "retry: replaying text chars=12", PASTED_12},
       {"listening EN", "hidden", RETRY_NOTICE, "hidden", "listening EN", "hidden"}, {TEXT, TEXT}, {}, 1, false},
      {"a failed insertion, then a tap after 61 s is only too short",
       [](RuntimeRig& rig, Settings&) { rig.keyboard_input.accepted_per_batch = 0; },
       {dictate(), do_this([](RuntimeRig& rig) { rig.keyboard_input.accepted_per_batch.reset(); }),
        after(seconds(61)), tap()},
       {START, STOP, "inject: 0 ms end-to-end; 12 chars via Type into writer.exe ok=false [...]",
        "retry: armed kind=text chars=12", START, STOP, TOO_SHORT},
       {"listening EN", "hidden", RETRY_NOTICE, "hidden", "listening EN", "hidden"}, {TEXT}, {}, 0, true},
  });
}

// Presses that record nothing, and the notices they leave.
TEST(DictationCycle, Refusals) {
  // Over a secure field the refusal is logged between START and STOP and the notice shows without
  // recording; a plain tap is too short and counts as a failed dictation.
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::JFK);
  run_scenarios({
      {"a password field: nothing recorded, the notice hides after 4 s",
       [](RuntimeRig& rig, Settings&) { rig.desktop.focus = FocusedControl{"Edit", EDIT_PASSWORD_STYLE}; },
       {press(), release(), after(milliseconds(4000))},
       {START, "b5.4: hotkey over a secure field — nothing recorded", STOP},
       {SECURE_NOTICE, "hidden"}, {}, {}, 0, false},
      {"a tap with nothing held is too short, without a notice", as_is, {tap()},
       {START, STOP, TOO_SHORT}, {"listening EN", "hidden"}, {}, {}, 0, true},
      {"the hotkey step's test press records nothing and leaves a notice to hide in time",
       [](RuntimeRig& rig, Settings&) { rig.desktop.focus = FocusedControl{"Edit", EDIT_PASSWORD_STYLE}; },
       {press(), release(), after(seconds(1)),
        do_this([](RuntimeRig&) { armed_routes().hotkey_test = true; }), press(true), release(),
        after(seconds(3))},
       {START, "b5.4: hotkey over a secure field — nothing recorded", STOP, START,
        "hotkey: test press for the first-run hotkey step", STOP},
       {SECURE_NOTICE, "hidden"}, {}, {R"(hotkey-test-fired {"shifted":true})"}, 0, false},
      {"a language the English-only model cannot write is refused at the press",
       [](RuntimeRig&, Settings& settings) {
         // Urdu as secondary language with the English-only model is refused at the shifted press,
         // before any capture starts.
         settings.secondary_language = Language::Urdu;
         set_session_languages("en", "ur");
       },
       {press(true), release()},
       {START,
        "press: refused before capture (Urdu needs a multilingual speech model, and the one Sprelo has loaded is "
        "English-only, so it would have typed English instead; nothing was recorded. Open Sprelo to download a "
        "multilingual model)",
        STOP},
       {"notice Urdu needs a model, open Sprelo"}, {}, {}, 0, false},
      {"a press while a voice note is written is refused with the busy notice, not recorded late", as_is,
       {do_this([](RuntimeRig& rig) {
          // A mono job of the jfk samples at 16000 Hz; the future taken from its reply is what the
          // step waits on.
          auto job = std::make_unique<VoiceNoteJob>(
              VoiceNoteJob{.samples = jfk(), .channels = 1, .sample_rate = 16000, .slot = 0, .reply = {}});
          auto reply = job->reply.get_future();
          ASSERT_TRUE(queue_voice_note_job(std::move(job)));
          // The hotkey's press (1) and release (0) are posted right behind the voice note, so they
          // arrive while it is written and are refused rather than recorded late.
          rig.post(MSG_RUN_VOICE_NOTE);
          rig.post(MSG_HOTKEY_STATE, 1);
          rig.post(MSG_HOTKEY_STATE, 0);
          rig.loop->settle();
          // The note must reply with the 12 characters of TEXT; the dictate() that follows records
          // as usual because the note is done.
          EXPECT_EQ(reply.get(), VoiceNoteReply(TEXT));
        }),
        dictate()},
       {"voice note: 12 chars written", START, "hotkey: press refused, a voice note was being written when it came",
        STOP, START, STOP, PASTED_12},
       {"notice Busy writing a voice note, nothing recorded", "listening EN", "hidden"}, {TEXT}, {}, 1, false},
  });
}

// The settings window's routes, the secondary language and live settings.
TEST(DictationCycle, RoutesAndSettings) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::JFK);
  run_scenarios({
      {"the self-test card takes a reading while the settings window is in front",
       [](RuntimeRig& rig, Settings&) {
         // With the self-test route armed and the program's own window in front, the reading goes
         // to the card as an event, not to a paste, and adds no success to the rating.
         armed_routes().self_test = true;
         rig.front_own();
       },
       {dictate()}, {START, STOP, "pipeline: 12 chars to the self-test card"}, {"listening EN", "hidden"}, {},
       {R"(self-test-result {"code":"en","text":"Achievements"})"}, 0, false},
      {"the try-it box takes the text while the settings window is in front",
       [](RuntimeRig& rig, Settings&) {
         // The try-it box gets the same path, but its event carries the language's label, "EN",
         // where the self-test card gets the code "en".
         armed_routes().try_it = true;
         rig.front_own();
       },
       {dictate()}, {START, STOP, "pipeline: 12 chars to the try-it box"}, {"listening EN", "hidden"}, {},
       {R"(try-it-result {"language":"EN","text":"Achievements"})"}, 0, false},
      {"the settings window closed before the reading came: it is kept for a tap",
       [](RuntimeRig& rig, Settings&) {
         armed_routes().self_test = true;
         rig.front_own();
         // The pages refuse the event, as when the settings window has closed, so the text falls
         // back to being kept for a tap.
         rig.events.refuse();
       },
       {dictate(), front_writer(), after(seconds(20)), tap()},
       {START, STOP, "pipeline: 12 chars to the self-test card", "pipeline: the self-test card did not take it",
        "retry: armed kind=text chars=12", START, STOP, "retry: replaying text chars=12", PASTED_12},
       KEPT_THEN_TAPPED, {TEXT}, {}, 1, false},
      {"the settings window closed before the try-it text came: it is kept for a tap",
       [](RuntimeRig& rig, Settings&) {
         armed_routes().try_it = true;
         rig.front_own();
         rig.events.refuse();
       },
       {dictate(), front_writer(), after(seconds(20)), tap()},
       {START, STOP, "pipeline: 12 chars to the try-it box", "pipeline: the try-it box did not take it",
        "retry: armed kind=text chars=12", START, STOP, "retry: replaying text chars=12", PASTED_12},
       KEPT_THEN_TAPPED, {TEXT}, {}, 1, false},
      {"Shift at the press dictates in the secondary language",
       [](RuntimeRig&, Settings& settings) {
         // Replaces the whole settings with ones for the multilingual model, which hears nothing,
         // so both dictations end with the nothing-heard notice and last_failed true.
         settings = RuntimeRig::test_settings(testing::MULTILINGUAL_MODEL);
         settings.secondary_language = Language::Spanish;
         // With Spanish as secondary, the unshifted press shows "listening EN ⇧ES", naming the
         // language Shift would pick.
         set_session_languages("en", "es");
       },
       {dictate(true), dictate()},
       {START, STOP, NOTHING_HEARD, START, STOP, NOTHING_HEARD},
       {"listening ES", "hidden", "notice Nothing was heard, check your mic", "listening EN ⇧ES", "hidden",
        "notice Nothing was heard, check your mic"},
       {}, {}, 0, true},
      {"a settings save changes the hotkey, the languages and the clean-up endpoint at once", as_is,
       {do_this([](RuntimeRig& rig) {
          Settings settings = RuntimeRig::test_settings();
          // The new hotkey has no second key, which the hotkey state shows as vk2 0, and it works
          // in toggle mode.
          settings.hotkey = HotkeySetting{.vk = 0x78, .vk2 = std::nullopt, .toggle = true};
          settings.secondary_language = Language::French;
          settings.byo.cleanup = true;
          set_session_languages("en", "fr");
          // The endpoint is stored before saving, so the save finds a loopback endpoint and routes
          // clean-up to it.
          ASSERT_TRUE(credential_write(rig.credentials, CLEANUP_ENDPOINT_TARGET,
                                       {.base_url = "http://127.0.0.1:9/v1", .model = "m", .key = std::nullopt}));
          rig.save_settings(settings);
          // Checked right after save_settings returns, so the hotkey state must already be changed
          // by then.
          EXPECT_EQ(hotkey_state().vk.load(), 0x78u);
          EXPECT_EQ(hotkey_state().vk2.load(), 0u);
          EXPECT_TRUE(hotkey_state().toggle.load());
        }),
        tap()},
       {"hotkey: hook reinstalled after settings save (ok; priority raised = false)",
        "byo: cleanup endpoint set kind=LocalLoopback external=false", "byo: routing now LocalEndpoint",
        "settings: applied live (hotkey = F9, bidi = true)", START, STOP, TOO_SHORT},
       {"listening EN ⇧FR", "hidden"}, {}, {}, 0, true},
  });
}


// A change of history.json that another program kept from it for a while:
// History switched off, whose deletion meets the file held, or a kept text
// replayed into a password field, whose entry cannot be taken back. The
// change is owed to the file and made once it is free: by the runtime's timer
// (a try that fails again waits twice as long), or at the latest as the
// runtime ends.
TEST(DictationCycle, AHistoryChangeThatCouldNotReachTheFileIsMadeOnceItIsFree) {
  SPRELO_REQUIRE_ASSET(testing::ENGLISH_MODEL);
  SPRELO_REQUIRE_ASSET(testing::JFK);
  // The two kinds of change the file can owe, and the three moments at which it is let go.
  enum class Change : std::uint8_t { Deletion, TakeBack };
  enum class Free : std::uint8_t { BeforeTheTimer, AfterATryThatFailed, BeforeTheEnd };
  const std::string busy(testing::HELD_FILE_ERROR);
  const struct {
    const char* what;
    Change change;
    Free free;
  } cases[] = {
      {"History switched off, made by the timer", Change::Deletion, Free::BeforeTheTimer},
      {"History switched off, made by the timer's second try", Change::Deletion, Free::AfterATryThatFailed},
      {"History switched off, made as the runtime ends", Change::Deletion, Free::BeforeTheEnd},
      {"a refused replay, made by the timer", Change::TakeBack, Free::BeforeTheTimer},
      {"a refused replay, made by the timer's second try", Change::TakeBack, Free::AfterATryThatFailed},
      {"a refused replay, made as the runtime ends", Change::TakeBack, Free::BeforeTheEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RuntimeRig rig;
    rig.start();
    ASSERT_TRUE(rig.live);
    // The first dictation writes the history entry that the deletion or the take-back later acts
    // on.
    dictate()(rig);
    // For a take-back a second dictation is kept with the own window in front, then the writer
    // comes to the front so the press below replays it.
    if (c.change == Change::TakeBack) {
      front_own()(rig);
      dictate()(rig);  // kept for a tap in the intended window
      front_writer()(rig);
    }
    const std::vector<std::string> before = testing::saved_history_texts(rig.data_dir());
    const std::filesystem::path file = rig.data_dir() / "history.json";
    // While the file is held the next write to it fails with HELD_FILE_ERROR; where it cannot be
    // held, the case is skipped.
    testing::HeldFile held(file);
    if (held.skip_reason()) GTEST_SKIP() << *held.skip_reason();
    std::string failure;
    if (c.change == Change::Deletion) {
      Settings off = RuntimeRig::test_settings();
      off.history_enabled = false;
      // Turning history off wipes the file, which fails while it is held, so the deletion is
      // logged as failed and owed.
      rig.save_settings(off);
      failure = "history: could not apply enabled flag (history: wipe: " + busy + ")";
    } else {
      // The password field appears between press and release, so the tap replays the kept text
      // into it; the replay is refused and its history entry cannot be removed while the file is
      // held.
      rig.press();
      rig.desktop.focus = FocusedControl{"Edit", EDIT_PASSWORD_STYLE};
      rig.release();
      failure = "history: refused entry NOT removed (history: write: " + busy + ")";
    }
    // The failure must be logged before the file is let go, which shows the change was not made at
    // once.
    EXPECT_TRUE(std::ranges::contains(rig.log(), failure)) << failure;

    switch (c.free) {
      case Free::BeforeTheTimer:
        // The file is free before the first wait ends, so the timer's first try makes the change.
        held.let_go();
        rig.advance(HISTORY_RETRY_FIRST_WAIT);
        break;
      case Free::AfterATryThatFailed:
        // The first try fails on the held file, and the second comes only after twice the first
        // wait: one more first wait changes nothing, another makes the change.
        rig.advance(HISTORY_RETRY_FIRST_WAIT);
        held.let_go();
        rig.advance(HISTORY_RETRY_FIRST_WAIT);
        EXPECT_EQ(testing::saved_history_texts(rig.data_dir()), before) << "the second try waits twice as long";
        rig.advance(HISTORY_RETRY_FIRST_WAIT);
        break;
      case Free::BeforeTheEnd:
        held.let_go();
        // Stopping the runtime makes the owed change as it ends.
        rig.stop();
        break;
    }
    // The deletion removes the file; the take-back leaves only the first dictation's text.
    if (c.change == Change::Deletion) {
      EXPECT_FALSE(std::filesystem::exists(file));
    } else {
      EXPECT_EQ(testing::saved_history_texts(rig.data_dir()), std::vector<std::string>{TEXT});
    }
  }
}

}  // namespace
}  // namespace sprelo
