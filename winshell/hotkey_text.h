#pragma once
// The hotkey's texts: the diagnostic log line of one edge report, and the
// names under which a key or a chord is shown to the user and in the log.

#include <cstdint>
#include <optional>
#include <string>

namespace sprelo {

// The log line of one MSG_HOTKEY_EDGE_REPORT, such as "hotkey: edge seq=41
// key=2 down new=yes both=yes fired=yes repaired=no mode=hold recording=yes
// injected=no", with " via=page" added for an edge the settings page reported.
std::string format_hotkey_edge(std::uint64_t flags, std::uint64_t seq);

// The name of a hotkey key ("Left Ctrl"; "custom key (see settings.json)" for
// a key without a name of its own), or of a chord: both names joined by " + ".
// A second code of 0 means no second key.
std::string hotkey_display_name(std::uint32_t vk, std::optional<std::uint32_t> vk2 = std::nullopt);

}  // namespace sprelo
