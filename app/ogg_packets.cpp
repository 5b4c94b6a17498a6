/*
 * Reads the packets of the first logical stream of an Ogg file through libogg. State::next_page
 * hands 64 KiB pieces from the FileReader to the sync layer until a whole page comes out.
 * next_packet feeds pages with the first page's serial number into one stream state and gives out
 * that stream's packets one at a time, skipping pages of other streams. A page-number gap, a
 * failed checksum, or bytes before the first page that are not a page are reported as text; read
 * failures pass through as error codes.
 */
#include "app/ogg_packets.h"

#include <ogg/ogg.h>

#include <cstring>
#include <format>

namespace sprelo {
namespace {

// How much of the file is handed to the page reader at a time.
constexpr long PIECE_BYTES = 64 * 1024;

bool starts_a_page(const unsigned char* bytes, long available) {
  return available >= 4 && std::memcmp(bytes, "OggS", 4) == 0;
}

}  // namespace

struct OggPacketReader::State {
  explicit State(const FileReader& reader) : file(reader) { ogg_sync_init(&sync); }
  ~State() {
    ogg_sync_clear(&sync);
    if (stream_started) ogg_stream_clear(&stream);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::expected<std::optional<ogg_page>, OggReadError> next_page();

  const FileReader& file;
  std::uint64_t offset = 0;  // of the next byte to hand to the page reader
  bool file_ended = false;
  bool pages_ended = false;
  ogg_sync_state sync{};
  ogg_stream_state stream{};
  bool stream_started = false;
  long last_page_number = 0;
};

std::expected<std::optional<ogg_page>, OggReadError> OggPacketReader::State::next_page() {
  for (;;) {
    // Where the next page would begin, to tell a damaged page from bytes that are none.
    const unsigned char* candidate = sync.data + sync.returned;
    const long available = sync.fill - sync.returned;
    ogg_page page;
    const long seek = ogg_sync_pageseek(&sync, &page);
    if (seek > 0) return page;
    // Once the stream has started, skipped bytes that do not look like a page end the pages
    // quietly; only a page that starts with "OggS" but fails its checksum is an error.
    if (seek < 0) {
      const bool damaged_page = starts_a_page(candidate, available);
      if (!stream_started) {
        return std::unexpected(damaged_page ? "its first page fails its checksum" : "it does not begin with an Ogg page");
      }
      if (damaged_page) return std::unexpected("a page fails its checksum");
      return std::nullopt;
    }
    if (file_ended) {
      // An empty file (offset 0) gives no pages rather than an error. A file cut short before its
      // first whole page is an error.
      if (stream_started || offset == 0) return std::nullopt;
      return std::unexpected(starts_a_page(candidate, available) ? "the file ends inside its first page"
                                                                 : "it does not begin with an Ogg page");
    }
    char* buffer = ogg_sync_buffer(&sync, PIECE_BYTES);
    auto got = file.read_at(offset, std::span(buffer, PIECE_BYTES));
    if (!got) return std::unexpected(got.error());
    ogg_sync_wrote(&sync, static_cast<long>(*got));
    offset += *got;
    // A short read marks the end. A file that is an exact multiple of 64 KiB needs one more read,
    // which returns 0 bytes.
    file_ended = *got < static_cast<std::size_t>(PIECE_BYTES);
  }
}

OggPacketReader::OggPacketReader(const FileReader& file) : state_(std::make_unique<State>(file)) {}

OggPacketReader::~OggPacketReader() = default;

std::expected<std::optional<std::span<const std::uint8_t>>, OggReadError> OggPacketReader::next_packet() {
  State& s = *state_;
  for (;;) {
    // Packets already assembled are given out before any further page is read; a negative result
    // means a gap in the packet data.
    if (s.stream_started) {
      ogg_packet packet;
      const int got = ogg_stream_packetout(&s.stream, &packet);
      if (got == 1) return std::span<const std::uint8_t>(packet.packet, static_cast<std::size_t>(packet.bytes));
      if (got < 0) return std::unexpected(std::format("a packet after page {} is broken", s.last_page_number));
    }
    if (s.pages_ended) return std::nullopt;
    auto page = s.next_page();
    if (!page) return std::unexpected(page.error());
    if (!*page) {
      s.pages_ended = true;
      continue;
    }
    const long number = ogg_page_pageno(&**page);
    if (!s.stream_started) {
      ogg_stream_init(&s.stream, ogg_page_serialno(&**page));
      s.stream_started = true;
    } else if (ogg_page_serialno(&**page) != s.stream.serialno) {
      continue;
    } else if (number != s.last_page_number + 1) {
      return std::unexpected(std::format("page {} follows page {}", number, s.last_page_number));
    }
    s.last_page_number = number;
    if (ogg_stream_pagein(&s.stream, &**page) != 0) {
      return std::unexpected(std::format("page {} cannot be read", number));
    }
  }
}

}  // namespace sprelo
