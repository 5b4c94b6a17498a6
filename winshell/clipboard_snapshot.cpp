#include "winshell/clipboard_snapshot.h"

#include <algorithm>

namespace sprelo {
namespace {

// Formats whose clipboard data are a handle of another kind than global
// memory: bitmap, metafile picture, palette, enhanced metafile, owner display,
// and their display forms; 0x300 to 0x3FF are the private GDI object formats.
bool is_handle_format(ClipboardFormat format) {
  constexpr ClipboardFormat HANDLE_FORMATS[] = {2, 3, 9, 14, 0x80, 0x82, 0x83, 0x8E};
  return std::ranges::contains(HANDLE_FORMATS, format) || (format >= 0x300 && format <= 0x3FF);
}

// The text's bytes through its first NUL unit, or with one added; an odd last byte is dropped.
std::vector<std::uint8_t> terminated_text(std::vector<std::uint8_t> bytes) {
  bytes.resize(bytes.size() / 2 * 2);
  for (std::size_t at = 0; at < bytes.size(); at += 2) {
    if (bytes[at] == 0 && bytes[at + 1] == 0) {
      bytes.resize(at + 2);
      return bytes;
    }
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

}  // namespace

ClipboardOpenResult open_clipboard_with_retry(Clipboard& clipboard, const Sleeper& sleep) {
  ClipboardOpenResult result;
  while (result.failed_attempts < CLIPBOARD_OPEN_ATTEMPTS) {
    if (clipboard.open()) {
      result.opened = true;
      return result;
    }
    ++result.failed_attempts;
    sleep(CLIPBOARD_OPEN_RETRY_PAUSE);
  }
  return result;
}

std::optional<ClipboardSnapshot> save_open_clipboard(Clipboard& clipboard) {
  const auto formats = clipboard.formats();
  if (formats.empty()) return ClipboardSnapshot{};
  ClipboardSnapshot snapshot{.kind = ClipboardSnapshot::Kind::NonText, .entries = {}};
  std::size_t total = 0;
  for (const ClipboardFormat format : formats) {
    if (is_handle_format(format)) continue;
    auto bytes = clipboard.read(format, CLIPBOARD_SAVE_BUDGET - total);
    if (!bytes) {
      if (bytes.error() == ClipboardReadError::OverLimit) return std::nullopt;
      continue;
    }
    total += bytes->size();
    if (format == CLIPBOARD_UNICODE_TEXT) {
      snapshot.kind = ClipboardSnapshot::Kind::Text;
      bytes = terminated_text(std::move(*bytes));
    }
    snapshot.entries.push_back({.format = format, .bytes = std::move(*bytes)});
  }
  if (snapshot.entries.empty()) snapshot.kind = ClipboardSnapshot::Kind::Unrestorable;
  return snapshot;
}

std::string_view put_back_open_clipboard(Clipboard& clipboard, const ClipboardSnapshot& snapshot) {
  clipboard.empty();
  const auto restored = std::ranges::count_if(
      snapshot.entries, [&](const ClipboardEntry& entry) { return clipboard.set(entry.format, entry.bytes); });
  const bool whole = restored == std::ssize(snapshot.entries);
  switch (snapshot.kind) {
    case ClipboardSnapshot::Kind::Text:
      if (restored == 0) return "restore-FAILED";
      return whole ? "restored-text" : "restored-text-PARTIAL";
    case ClipboardSnapshot::Kind::NonText:
      return whole ? "restored-nontext" : "restored-nontext-PARTIAL";
    case ClipboardSnapshot::Kind::Unrestorable:
      return "cleared-unrestorable-original";
    case ClipboardSnapshot::Kind::Empty:
      break;
  }
  return "cleared-as-original";
}

}  // namespace sprelo
