// The clipboard API with movable global memory. Every read is bounded by the
// size of the block the system hands out, whatever the format promises about
// its contents.

#include "winshell/clipboard.h"

#include <windows.h>

#include <cstring>

#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

class Win32Clipboard final : public Clipboard {
 public:
  bool open() override { return OpenClipboard(nullptr) != FALSE; }

  void close() override { CloseClipboard(); }

  std::vector<ClipboardFormat> formats() override {
    std::vector<ClipboardFormat> listed;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
      listed.push_back(format);
    }
    return listed;
  }

  std::expected<std::vector<std::uint8_t>, ClipboardReadError> read(ClipboardFormat format,
                                                                    std::size_t limit) override {
    const HANDLE data = GetClipboardData(format);
    if (data == nullptr) return std::unexpected(ClipboardReadError::NoData);
    const SIZE_T size = GlobalSize(data);
    if (size == 0) return std::unexpected(ClipboardReadError::EmptyBlock);
    if (size > limit) return std::unexpected(ClipboardReadError::OverLimit);
    const void* locked = GlobalLock(data);
    if (locked == nullptr) return std::unexpected(ClipboardReadError::LockFailed);
    std::vector<std::uint8_t> bytes(size);
    std::memcpy(bytes.data(), locked, size);
    GlobalUnlock(data);
    return bytes;
  }

  void empty() override { EmptyClipboard(); }

  bool set(ClipboardFormat format, std::span<const std::uint8_t> bytes) override {
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (memory == nullptr) return false;
    void* locked = GlobalLock(memory);
    if (locked == nullptr) {
      GlobalFree(memory);
      return false;
    }
    std::memcpy(locked, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    // Once set, the memory belongs to the clipboard; only a refusal leaves it ours to free.
    if (SetClipboardData(format, memory) == nullptr) {
      GlobalFree(memory);
      return false;
    }
    return true;
  }

  std::uint32_t sequence_number() override { return GetClipboardSequenceNumber(); }

  ClipboardFormat register_format(std::string_view name) override {
    return RegisterClipboardFormatW(to_wide(name).c_str());
  }
};

}  // namespace

std::unique_ptr<Clipboard> system_clipboard() { return std::make_unique<Win32Clipboard>(); }

}  // namespace sprelo
