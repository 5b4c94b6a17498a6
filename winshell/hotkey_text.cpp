#include "winshell/hotkey_text.h"

#include <format>
#include <string_view>

#include "winshell/hotkey_edge.h"

namespace sprelo {
namespace {

std::string_view yes_no(std::uint64_t flags, std::uint64_t bit) { return (flags & bit) != 0 ? "yes" : "no"; }

std::string_view key_name(std::uint32_t vk) {
  switch (vk) {
    case 0x14: return "Caps Lock";
    case 0x23: return "End";
    case 0x5B: return "Left Win";
    case 0x5C: return "Right Win";
    case 0x78: return "F9";
    case 0x86: return "Copilot key (F23)";
    case 0xA0: return "Left Shift";
    case 0xA1: return "Right Shift";
    case 0xA2: return "Left Ctrl";
    case 0xA3: return "Right Ctrl";
    case 0xA4: return "Left Alt";
    case 0xA5: return "Right Alt";
    default: return "custom key (see settings.json)";
  }
}

}  // namespace

std::string format_hotkey_edge(std::uint64_t flags, std::uint64_t seq) {
  return std::format(
      "hotkey: edge seq={} key={} {} new={} both={} fired={} repaired={} mode={} recording={} injected={}{}", seq,
      (flags & EDGE_SECOND_KEY) != 0 ? 2 : 1, (flags & EDGE_DOWN) != 0 ? "down" : "up", yes_no(flags, EDGE_NEW),
      yes_no(flags, EDGE_BOTH), yes_no(flags, EDGE_FIRED), yes_no(flags, EDGE_REPAIRED),
      (flags & EDGE_TOGGLE) != 0 ? "toggle" : "hold", yes_no(flags, EDGE_RECORDING), yes_no(flags, EDGE_INJECTED),
      (flags & EDGE_FROM_PAGE) != 0 ? " via=page" : "");
}

std::string hotkey_display_name(std::uint32_t vk, std::optional<std::uint32_t> vk2) {
  // A second code of 0 is a single-key hotkey to the edge machine, so it is
  // named as one.
  if (!vk2 || *vk2 == 0) return std::string(key_name(vk));
  return std::format("{} + {}", key_name(vk), key_name(*vk2));
}

}  // namespace sprelo
