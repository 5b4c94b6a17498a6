#include "winshell/hotkey_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace sprelo {
namespace {

TEST(FormatHotkeyEdge, SpellsOutEveryFlag) {
  const struct {
    std::uint64_t flags;
    std::uint64_t seq;
    std::string line;
  } cases[] = {
      {0x9F, 41,
       "hotkey: edge seq=41 key=2 down new=yes both=yes fired=yes repaired=no mode=hold recording=yes injected=no"},
      {0x29F, 7,
       "hotkey: edge seq=7 key=2 down new=yes both=yes fired=yes repaired=no mode=hold recording=yes injected=no "
       "via=page"},
      {0x0, 0, "hotkey: edge seq=0 key=1 up new=no both=no fired=no repaired=no mode=hold recording=no injected=no"},
      {0x164, 18446744073709551615u,
       "hotkey: edge seq=18446744073709551615 key=1 up new=yes both=no fired=no repaired=yes mode=toggle "
       "recording=no injected=yes"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_hotkey_edge(c.flags, c.seq), c.line) << std::hex << c.flags;
}

TEST(HotkeyDisplayName, NamesKeysAndChords) {
  const struct {
    std::uint32_t vk;
    std::optional<std::uint32_t> vk2;
    std::string name;
  } cases[] = {
      {0x14, std::nullopt, "Caps Lock"},
      {0x23, std::nullopt, "End"},
      {0x5B, std::nullopt, "Left Win"},
      {0x5C, std::nullopt, "Right Win"},
      {0x78, std::nullopt, "F9"},
      {0x86, std::nullopt, "Copilot key (F23)"},
      {0xA0, std::nullopt, "Left Shift"},
      {0xA1, std::nullopt, "Right Shift"},
      {0xA2, std::nullopt, "Left Ctrl"},
      {0xA3, std::nullopt, "Right Ctrl"},
      {0xA4, std::nullopt, "Left Alt"},
      {0xA5, std::nullopt, "Right Alt"},
      {0x41, std::nullopt, "custom key (see settings.json)"},
      {0xA2, 0x5B, "Left Ctrl + Left Win"},
      {0x41, 0x78, "custom key (see settings.json) + F9"},
      // The edge machine takes a second key of 0 as none.
      {0xA2, 0, "Left Ctrl"},
  };
  for (const auto& c : cases) EXPECT_EQ(hotkey_display_name(c.vk, c.vk2), c.name) << std::hex << c.vk;
}

}  // namespace
}  // namespace sprelo
