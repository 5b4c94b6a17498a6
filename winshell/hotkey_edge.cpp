#include "winshell/hotkey_edge.h"

namespace sprelo {
namespace {

// The machine's decision for one edge of a hotkey key.
struct EdgeOutcome {
  bool both = false;
  bool fire = false;  // a press that asks for a start (or, in toggle mode, a stop)
  bool repaired = false;
};

// A key-down of a chord key. `held` is this key's flag before the edge,
// `partner_held` the partner's.
EdgeOutcome chord_key_down(HotkeyState& state, bool second, bool held, bool partner_held, bool partner_down) {
  std::atomic<bool>& own_flag = second ? state.key2_held : state.key1_held;
  if (!partner_down) {
    // The partner is up: were it still flagged as held, its key-up was lost.
    own_flag = true;
    (second ? state.key1_held : state.key2_held) = false;
    if (partner_held) ++state.repairs;
    return {.repaired = partner_held};
  }
  if (held) return {.both = partner_held};  // a repeat of a press already counted
  own_flag = true;
  // The chord is complete only when the partner's own key-down was seen; a
  // partner already down when the hook came in never completes it.
  if (partner_held) return {.both = true, .fire = true};
  return {};
}

}  // namespace

HotkeyState& hotkey_state() {
  static HotkeyState state;
  return state;
}

void on_hotkey_edge(HotkeyState& state, const KeyEdge& edge, KeyState& keys) {
  // The program's own paste and typing (Ctrl+V with Left Ctrl as the hotkey)
  // must never start or stop a recording, nor count as the user's keys.
  if (edge.own) return;

  const std::uint32_t vk = state.vk;
  const std::uint32_t vk2 = state.vk2;
  const bool toggle = state.toggle;
  const bool held1 = state.key1_held;
  const bool held2 = state.key2_held;
  const bool recording = state.recording;

  bool second = false;
  if (vk2 != 0 && edge.vk == vk2) {
    second = true;
  } else if (edge.vk != vk) {
    if (edge.down && !edge.synthetic) ++state.real_presses;
    return;
  }
  const bool held = second ? held2 : held1;

  EdgeOutcome outcome;
  if (edge.down && vk2 == 0) {
    state.key1_held = true;
    outcome = {.both = true, .fire = !held1};
  } else if (edge.down) {
    const std::uint32_t partner = second ? state.vk.load() : vk2;
    const bool partner_down = partner != 0 && keys.is_down(partner);
    outcome = chord_key_down(state, second, held, second ? held1 : held2, partner_down);
  } else {
    (second ? state.key2_held : state.key1_held) = false;
  }

  // A fired press starts, or in toggle mode flips; a held press that finds
  // a recording already on stays quiet. In hold mode the release of a held
  // key stops.
  bool recording_after = recording;
  bool post = false;
  if (outcome.fire && (toggle || !recording)) {
    recording_after = !recording;
    post = true;
  } else if (!edge.down && !toggle && held && recording) {
    recording_after = false;
    post = true;
  }
  if (post) state.recording = recording_after;

  std::uint64_t flags = 0;
  if (second) flags |= EDGE_SECOND_KEY;
  if (edge.down) flags |= EDGE_DOWN;
  if (edge.down != held) flags |= EDGE_NEW;
  if (edge.down && outcome.both) flags |= EDGE_BOTH;
  if (post) flags |= EDGE_FIRED;
  if (outcome.repaired) flags |= EDGE_REPAIRED;
  if (toggle) flags |= EDGE_TOGGLE;
  if (recording_after) flags |= EDGE_RECORDING;
  if (edge.injected) flags |= EDGE_INJECTED;
  if (edge.synthetic) flags |= EDGE_FROM_PAGE;

  HotkeyTarget* target = state.target_window;
  if (post && target != nullptr) target->post_hotkey_state(recording_after);
  const std::uint64_t seq = state.edge_seq.fetch_add(1);
  if (target != nullptr) target->post_edge_report(flags, seq);
}

void set_hotkey(HotkeyState& state, const HotkeySetting& hotkey) {
  state.vk = hotkey.vk;
  state.vk2 = hotkey.vk2.value_or(0);
  state.toggle = hotkey.toggle;
  state.key1_held = false;
  state.key2_held = false;
  state.recording = false;
}

void apply_hotkey(HotkeyState& state, const HotkeySetting& hotkey) {
  const bool was_recording = state.recording;
  if (hotkey.vk == state.vk && hotkey.vk2.value_or(0) == state.vk2 && hotkey.toggle == state.toggle) return;
  set_hotkey(state, hotkey);
  // The recording under way belongs to the old hotkey: stop it, so that it is
  // processed rather than left running with no key that could end it.
  HotkeyTarget* target = state.target_window;
  if (was_recording && target != nullptr) target->post_hotkey_state(false);
}

bool hotkey_recording() { return hotkey_state().recording; }
std::uint64_t hotkey_repairs() { return hotkey_state().repairs; }
std::uint64_t hotkey_real_presses() { return hotkey_state().real_presses; }
bool hook_priority_raised() { return hotkey_state().priority_raised; }

}  // namespace sprelo
