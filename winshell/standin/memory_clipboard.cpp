#include "winshell/standin/memory_clipboard.h"

#include <algorithm>

namespace sprelo {
namespace {

// Registered formats are numbered from here, as on Windows.
constexpr ClipboardFormat FIRST_REGISTERED_FORMAT = 0xC000;

}  // namespace

// Opening twice without closing is a fault of the caller, refused so that tests see it.
bool MemoryClipboard::open() {
  if (open_) return false;
  if (refused_opens > 0) {
    --refused_opens;
    return false;
  }
  open_ = true;
  return true;
}

void MemoryClipboard::close() { open_ = false; }

std::vector<ClipboardFormat> MemoryClipboard::formats() {
  std::vector<ClipboardFormat> listed;
  if (!open_) return listed;
  for (const auto& entry : entries_) listed.push_back(entry.format);
  return listed;
}

std::expected<std::vector<std::uint8_t>, ClipboardReadError> MemoryClipboard::read(ClipboardFormat format,
                                                                                   std::size_t limit) {
  const auto found = std::ranges::find(entries_, format, &ClipboardEntry::format);
  if (!open_ || found == entries_.end() || unreadable.contains(format)) {
    return std::unexpected(ClipboardReadError::NoData);
  }
  if (found->bytes.empty()) return std::unexpected(ClipboardReadError::EmptyBlock);
  if (found->bytes.size() > limit) return std::unexpected(ClipboardReadError::OverLimit);
  return found->bytes;
}

void MemoryClipboard::empty() {
  if (!open_) return;
  entries_.clear();
  ++sequence_;
}

bool MemoryClipboard::set(ClipboardFormat format, std::span<const std::uint8_t> bytes) {
  if (!open_) return false;
  if (refused_sets > 0) {
    --refused_sets;
    return false;
  }
  std::erase_if(entries_, [&](const ClipboardEntry& entry) { return entry.format == format; });
  entries_.push_back({.format = format, .bytes = {bytes.begin(), bytes.end()}});
  ++sequence_;
  return true;
}

std::uint32_t MemoryClipboard::sequence_number() { return sequence_; }

ClipboardFormat MemoryClipboard::register_format(std::string_view name) {
  const auto found = registered_.find(name);
  if (found != registered_.end()) return found->second;
  const auto format = FIRST_REGISTERED_FORMAT + static_cast<ClipboardFormat>(registered_.size());
  registered_.emplace(std::string(name), format);
  return format;
}

void MemoryClipboard::replace_as_other_program(std::vector<ClipboardEntry> entries) {
  entries_ = std::move(entries);
  ++sequence_;
}

}  // namespace sprelo
