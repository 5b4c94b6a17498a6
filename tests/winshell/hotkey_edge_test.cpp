#include "winshell/hotkey_edge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "winshell/hotkey_text.h"
#include "winshell/standin/key_state.h"

namespace sprelo {
namespace {

constexpr std::uint32_t CTRL = 0xA2;
constexpr std::uint32_t WIN = 0x5B;
constexpr std::uint32_t F9 = 0x78;
constexpr std::uint32_t V = 0x56;
constexpr std::uint32_t A = 0x41;

// The runtime window as the machine sees it: every post written down, the
// reports as their log lines without the common "hotkey: edge " opening.
class RecordingTarget final : public HotkeyTarget {
 public:
  void post_hotkey_state(bool start) override { posts.emplace_back(start ? "start" : "stop"); }
  void post_edge_report(std::uint64_t flags, std::uint64_t seq) override {
    posts.push_back(format_hotkey_edge(flags, seq).substr(std::string("hotkey: edge ").size()));
  }
  std::vector<std::string> posts;
};

// How a key event reaches the machine, if at all.
enum class Via : std::uint8_t {
  Hook,      // typed by the user
  Injected,  // sent by another program
  Own,       // sent by this program (its paste or typing)
  Page,      // reported by the settings page
  Unseen,    // happened at the keyboard, but nobody told the machine (a lost event)
};

struct Step {
  std::uint32_t vk;
  bool down;
  Via via = Via::Hook;
};

Step dn(std::uint32_t vk, Via via = Via::Hook) { return {vk, true, via}; }
Step up(std::uint32_t vk, Via via = Via::Hook) { return {vk, false, via}; }

TEST(HotkeyEdgeMachine, TurnsEdgesIntoRequestsReportsAndCounts) {
  const HotkeySetting chord{.vk = CTRL, .vk2 = WIN, .toggle = false};
  const HotkeySetting single{.vk = F9, .vk2 = std::nullopt, .toggle = false};
  const struct {
    const char* what;
    HotkeySetting hotkey;
    std::vector<Step> steps;
    std::vector<std::string> posts;
    std::uint64_t repairs;
    std::uint64_t real_presses;
  } cases[] = {
      {"hold, one key held with auto-repeat",
       single,
       {dn(F9), dn(F9), up(F9)},
       {"start",
        "seq=0 key=1 down new=yes both=yes fired=yes repaired=no mode=hold recording=yes injected=no",
        "seq=1 key=1 down new=no both=yes fired=no repaired=no mode=hold recording=yes injected=no",
        "stop",
        "seq=2 key=1 up new=yes both=no fired=yes repaired=no mode=hold recording=no injected=no"},
       0,
       0},
      {"toggle, one key: a press starts, its release does nothing, the next press stops",
       {.vk = F9, .vk2 = std::nullopt, .toggle = true},
       {dn(F9), up(F9), dn(F9), up(F9)},
       {"start",
        "seq=0 key=1 down new=yes both=yes fired=yes repaired=no mode=toggle recording=yes injected=no",
        "seq=1 key=1 up new=yes both=no fired=no repaired=no mode=toggle recording=yes injected=no",
        "stop",
        "seq=2 key=1 down new=yes both=yes fired=yes repaired=no mode=toggle recording=no injected=no",
        "seq=3 key=1 up new=yes both=no fired=no repaired=no mode=toggle recording=no injected=no"},
       0,
       0},
      {"hold chord, Ctrl first, the second key released first",
       chord,
       {dn(CTRL), dn(WIN), up(WIN), up(CTRL)},
       {"seq=0 key=1 down new=yes both=no fired=no repaired=no mode=hold recording=no injected=no",
        "start",
        "seq=1 key=2 down new=yes both=yes fired=yes repaired=no mode=hold recording=yes injected=no",
        "stop",
        "seq=2 key=2 up new=yes both=no fired=yes repaired=no mode=hold recording=no injected=no",
        "seq=3 key=1 up new=yes both=no fired=no repaired=no mode=hold recording=no injected=no"},
       0,
       0},
      {"hold chord, Win first",
       chord,
       {dn(WIN), dn(CTRL), up(CTRL), up(WIN)},
       {"seq=0 key=2 down new=yes both=no fired=no repaired=no mode=hold recording=no injected=no",
        "start",
        "seq=1 key=1 down new=yes both=yes fired=yes repaired=no mode=hold recording=yes injected=no",
        "stop",
        "seq=2 key=1 up new=yes both=no fired=yes repaired=no mode=hold recording=no injected=no",
        "seq=3 key=2 up new=yes both=no fired=no repaired=no mode=hold recording=no injected=no"},
       0,
       0},
      {"the page and the hook report the same presses: each counts once",
       chord,
       {dn(CTRL), dn(CTRL, Via::Page), dn(WIN), dn(WIN, Via::Page), up(WIN), up(WIN, Via::Page), dn(A, Via::Page)},
       {"seq=0 key=1 down new=yes both=no fired=no repaired=no mode=hold recording=no injected=no",
        "seq=1 key=1 down new=no both=no fired=no repaired=no mode=hold recording=no injected=no via=page",
        "start",
        "seq=2 key=2 down new=yes both=yes fired=yes repaired=no mode=hold recording=yes injected=no",
        "seq=3 key=2 down new=no both=yes fired=no repaired=no mode=hold recording=yes injected=no via=page",
        "stop",
        "seq=4 key=2 up new=yes both=no fired=yes repaired=no mode=hold recording=no injected=no",
        "seq=5 key=2 up new=no both=no fired=no repaired=no mode=hold recording=no injected=no via=page"},
       0,
       0},
      {"our own paste's Ctrl+V with Left Ctrl as a toggle hotkey is not seen",
       {.vk = CTRL, .vk2 = std::nullopt, .toggle = true},
       {dn(CTRL, Via::Own), dn(V, Via::Own), up(V, Via::Own), up(CTRL, Via::Own)},
       {},
       0,
       0},
      {"another program's injected keys count like typed ones",
       single,
       {dn(A, Via::Injected), dn(F9, Via::Injected), up(F9, Via::Injected), dn(A), up(A)},
       {"start",
        "seq=0 key=1 down new=yes both=yes fired=yes repaired=no mode=hold recording=yes injected=yes",
        "stop",
        "seq=1 key=1 up new=yes both=no fired=yes repaired=no mode=hold recording=no injected=yes"},
       0,
       2},
      {"both key-ups lost while recording: the flags are repaired and no second start fires",
       chord,
       {dn(CTRL), dn(WIN), up(CTRL, Via::Unseen), up(WIN, Via::Unseen), dn(WIN), dn(CTRL), up(CTRL)},
       {"seq=0 key=1 down new=yes both=no fired=no repaired=no mode=hold recording=no injected=no",
        "start",
        "seq=1 key=2 down new=yes both=yes fired=yes repaired=no mode=hold recording=yes injected=no",
        "seq=2 key=2 down new=no both=no fired=no repaired=yes mode=hold recording=yes injected=no",
        "seq=3 key=1 down new=yes both=yes fired=no repaired=no mode=hold recording=yes injected=no",
        "stop",
        "seq=4 key=1 up new=yes both=no fired=yes repaired=no mode=hold recording=no injected=no"},
       1,
       0},
      {"a partner already down before the hook came in never completes the chord until pressed again",
       chord,
       {dn(WIN, Via::Unseen), dn(CTRL), dn(CTRL), up(WIN), dn(WIN)},
       {"seq=0 key=1 down new=yes both=no fired=no repaired=no mode=hold recording=no injected=no",
        "seq=1 key=1 down new=no both=no fired=no repaired=no mode=hold recording=no injected=no",
        "seq=2 key=2 up new=no both=no fired=no repaired=no mode=hold recording=no injected=no",
        "start",
        "seq=3 key=2 down new=yes both=yes fired=yes repaired=no mode=hold recording=yes injected=no"},
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HotkeyState state;
    RecordingTarget target;
    StandinKeyState keyboard;
    state.target_window = &target;
    set_hotkey(state, c.hotkey);
    for (const Step& step : c.steps) {
      keyboard.set_down(step.vk, step.down);
      if (step.via == Via::Unseen) continue;
      on_hotkey_edge(state,
                     {.vk = step.vk,
                      .down = step.down,
                      .injected = step.via == Via::Injected || step.via == Via::Own,
                      .own = step.via == Via::Own,
                      .synthetic = step.via == Via::Page},
                     keyboard);
    }
    EXPECT_EQ(target.posts, c.posts);
    EXPECT_EQ(state.repairs, c.repairs);
    EXPECT_EQ(state.real_presses, c.real_presses);
  }
}

TEST(ApplyHotkey, ReplacesAChangedHotkeyAndStopsTheRecordingOfTheOldOne) {
  const HotkeySetting chord{.vk = CTRL, .vk2 = WIN, .toggle = false};
  const struct {
    const char* what;
    bool recording;
    HotkeySetting next;
    std::vector<std::string> posts;
    bool still_recording;
  } cases[] = {
      {"unchanged during a recording", true, chord, {}, true},
      {"other keys during a recording", true, {.vk = F9, .vk2 = std::nullopt, .toggle = false}, {"stop"}, false},
      {"only the mode during a recording", true, {.vk = CTRL, .vk2 = WIN, .toggle = true}, {"stop"}, false},
      {"other keys while idle", false, {.vk = F9, .vk2 = std::nullopt, .toggle = false}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HotkeyState state;
    RecordingTarget target;
    state.target_window = &target;
    set_hotkey(state, chord);
    state.key1_held = true;
    state.key2_held = true;
    state.recording = c.recording;
    apply_hotkey(state, c.next);
    EXPECT_EQ(target.posts, c.posts);
    EXPECT_EQ(state.recording, c.still_recording);
    const bool unchanged = c.next == chord;
    EXPECT_EQ(state.key1_held && state.key2_held, unchanged) << "held flags are kept only for the same hotkey";
    EXPECT_EQ(state.vk, c.next.vk);
    EXPECT_EQ(state.vk2, c.next.vk2.value_or(0));
    EXPECT_EQ(state.toggle, c.next.toggle);
  }
}

TEST(ApplyHotkey, ASecondKeyOfZeroIsTheSameSingleKeyHotkey) {
  HotkeyState state;
  RecordingTarget target;
  state.target_window = &target;
  set_hotkey(state, {.vk = F9, .vk2 = std::nullopt, .toggle = false});
  state.recording = true;
  apply_hotkey(state, {.vk = F9, .vk2 = 0, .toggle = false});
  EXPECT_TRUE(target.posts.empty());
  EXPECT_TRUE(state.recording);
}

}  // namespace
}  // namespace sprelo
