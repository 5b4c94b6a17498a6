#pragma once
// The user's clipboard kept across a paste: opened with a short retry while
// another program holds it, saved format by format within a memory budget,
// and put back afterwards. A clipboard with text keeps its other formats too
// (a table copied from a browser comes back as a table), and every copy is
// bounded by the size of the block the system hands out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base/clock.h"
#include "winshell/clipboard.h"

namespace sprelo {

// Attempts to open the clipboard before giving up, and the pause after each
// failed one: about 300 ms in all.
inline constexpr int CLIPBOARD_OPEN_ATTEMPTS = 15;
inline constexpr std::chrono::milliseconds CLIPBOARD_OPEN_RETRY_PAUSE{20};

// The most clipboard data a snapshot holds; a larger clipboard is not saved.
inline constexpr std::size_t CLIPBOARD_SAVE_BUDGET = 64 * 1024 * 1024;

struct ClipboardOpenResult {
  bool opened = false;
  int failed_attempts = 0;  // before it opened, or all of them
};

// Opens the clipboard, pausing after every failed attempt (the last one too).
ClipboardOpenResult open_clipboard_with_retry(Clipboard& clipboard, const Sleeper& sleep);

struct ClipboardEntry {
  ClipboardFormat format = 0;
  std::vector<std::uint8_t> bytes;

  bool operator==(const ClipboardEntry&) const = default;
};

struct ClipboardSnapshot {
  enum class Kind : std::uint8_t {
    Text,          // the entries hold the Unicode text, with the other formats saved beside it
    NonText,       // the entries hold every format that could be saved; none is text
    Unrestorable,  // the clipboard held formats, but none could be saved
    Empty,         // the clipboard held no format
  };
  Kind kind = Kind::Empty;
  std::vector<ClipboardEntry> entries;  // in the order the clipboard listed them

  bool operator==(const ClipboardSnapshot&) const = default;
};

// Saves the open clipboard. Formats whose data are not plain memory (bitmap,
// palette and metafile handles, owner-display and private GDI formats) and
// formats that cannot be read are left out; the Unicode text is kept through
// its first NUL, or gets one when its block has none. Nothing when the
// clipboard holds more than the budget: it cannot come back whole, so it is
// better left alone.
std::optional<ClipboardSnapshot> save_open_clipboard(Clipboard& clipboard);

// Empties the open clipboard and puts the snapshot's entries back; gives the
// restore word: "restored-text", "restored-text-PARTIAL", "restored-nontext",
// "restored-nontext-PARTIAL", "cleared-unrestorable-original",
// "cleared-as-original", or "restore-FAILED" when not one saved format went
// back.
std::string_view put_back_open_clipboard(Clipboard& clipboard, const ClipboardSnapshot& snapshot);

}  // namespace sprelo
