#pragma once
// The clipboard of the Linux build: formats kept in memory in the order they
// were put, with the sequence number, registered names and the protocol of
// opening and closing that the system clipboard has. It can be made to behave
// like a busy desktop: held open by another program, refusing data, giving
// none for a format, or changed by another program.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "winshell/clipboard.h"
#include "winshell/clipboard_snapshot.h"

namespace sprelo {

class MemoryClipboard final : public Clipboard {
 public:
  bool open() override;
  void close() override;
  std::vector<ClipboardFormat> formats() override;
  std::expected<std::vector<std::uint8_t>, ClipboardReadError> read(ClipboardFormat format, std::size_t limit) override;
  void empty() override;
  bool set(ClipboardFormat format, std::span<const std::uint8_t> bytes) override;
  std::uint32_t sequence_number() override;
  ClipboardFormat register_format(std::string_view name) override;

  // Another program replaces the whole clipboard (it need not be open).
  void replace_as_other_program(std::vector<ClipboardEntry> entries);
  // What the clipboard holds now, in order.
  const std::vector<ClipboardEntry>& contents() const { return entries_; }
  bool is_open() const { return open_; }

  // The next this many opens fail, as while another program holds the clipboard.
  int refused_opens = 0;
  // The next this many sets fail, as when memory runs out.
  int refused_sets = 0;
  // Formats listed on the clipboard whose data the system does not give.
  std::set<ClipboardFormat> unreadable;

 private:
  std::vector<ClipboardEntry> entries_;
  bool open_ = false;
  std::uint32_t sequence_ = 1;
  std::map<std::string, ClipboardFormat, std::less<>> registered_;
};

}  // namespace sprelo
