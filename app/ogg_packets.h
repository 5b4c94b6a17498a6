#pragma once
// The packets of an Ogg file, read from disk 64 KiB at a time so that only
// what the caller asks for is ever read. The first page's stream is the one
// read; pages of other streams are ignored. The file must begin with a whole
// page whose checksum holds; after that, a page whose checksum fails or a
// missing page (a gap in the page numbers) is damage, while bytes after the
// last whole page (a cut recording, trailing junk) simply end the stream.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <variant>

#include "core/os/os.h"

namespace sprelo {

// Why no packet came: the system could not read the file, or an English
// description of what is wrong with the Ogg pages.
using OggReadError = std::variant<std::error_code, std::string>;

class OggPacketReader {
 public:
  // Reads `file`, which must outlive the reader.
  explicit OggPacketReader(const FileReader& file);
  ~OggPacketReader();
  OggPacketReader(const OggPacketReader&) = delete;
  OggPacketReader& operator=(const OggPacketReader&) = delete;

  // The stream's next packet, valid until the next call, or none at its end.
  std::expected<std::optional<std::span<const std::uint8_t>>, OggReadError> next_packet();

 private:
  struct State;
  std::unique_ptr<State> state_;  // keeps libogg's types out of this header
};

}  // namespace sprelo
