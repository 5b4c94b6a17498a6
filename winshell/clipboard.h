#pragma once
// The seam to the desktop's shared clipboard, one operation per system call
// that delivery needs. The clipboard belongs to every program on the desktop:
// it must be opened before it is read or changed, and another program may
// hold it open or change it at any moment. On Windows the clipboard API with
// movable global memory; elsewhere an in-memory stand-in.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace sprelo {

// A clipboard format number; 0 is no format.
using ClipboardFormat = std::uint32_t;

// UTF-16 text with a terminating NUL (CF_UNICODETEXT).
inline constexpr ClipboardFormat CLIPBOARD_UNICODE_TEXT = 13;

// Why a format's data could not be read.
enum class ClipboardReadError : std::uint8_t {
  NoData,      // the system gives no data for the format
  EmptyBlock,  // its memory block has no bytes
  OverLimit,   // its block is larger than the limit asked for
  LockFailed,  // its block cannot be locked for reading
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Opens the clipboard for this thread with no owner window; false when
  // another program holds it.
  virtual bool open() = 0;
  virtual void close() = 0;
  // The formats on the open clipboard, in the order the system lists them.
  virtual std::vector<ClipboardFormat> formats() = 0;
  // A copy of the format's bytes on the open clipboard, never more than its
  // block holds and never a block larger than `limit` bytes.
  virtual std::expected<std::vector<std::uint8_t>, ClipboardReadError> read(ClipboardFormat format,
                                                                            std::size_t limit) = 0;
  // Takes the open clipboard over with no formats on it.
  virtual void empty() = 0;
  // Puts a copy of the bytes on the open clipboard as the format; false when
  // the memory cannot be had or the system refuses it.
  virtual bool set(ClipboardFormat format, std::span<const std::uint8_t> bytes) = 0;
  // A number that changes whenever any program changes the clipboard.
  virtual std::uint32_t sequence_number() = 0;
  // The format registered under the name, the same for every program; 0 when
  // registration fails.
  virtual ClipboardFormat register_format(std::string_view name) = 0;
};

// The clipboard of the system the program runs on.
std::unique_ptr<Clipboard> system_clipboard();

}  // namespace sprelo
