#include "winshell/credentials.h"

#include <algorithm>
#include <array>

#include "core/text/unicode.h"

namespace sprelo {
namespace {

constexpr std::string_view RECORD_VERSION = "1";

void append_escaped(std::string& out, std::string_view field) {
  for (const char c : field) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
}

// The length of the field as append_escaped writes it: "\" and a line feed take two bytes.
std::size_t escaped_size(std::string_view field) {
  const auto doubled = std::ranges::count_if(field, [](char c) { return c == '\\' || c == '\n'; });
  return field.size() + static_cast<std::size_t>(doubled);
}

// The exact inverse of append_escaped: "\\" and "\n" are read as pairs, and
// every other character, a lone backslash included, passes unchanged.
std::string unescaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size() && (field[i + 1] == '\\' || field[i + 1] == 'n')) {
      out += field[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Overwrites the text in place through a volatile pointer, so that the
// compiler cannot drop the stores as dead before the memory is released.
void wipe(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = '\0';
}

}  // namespace

std::string encode_endpoint_record(const EndpointRecord& record) {
  std::string blob(RECORD_VERSION);
  blob += '\n';
  append_escaped(blob, record.base_url);
  blob += '\n';
  if (record.key) append_escaped(blob, *record.key);
  blob += '\n';
  append_escaped(blob, record.model);
  return blob;
}

std::size_t encoded_endpoint_record_size(const EndpointRecord& record) {
  return RECORD_VERSION.size() + 3 + escaped_size(record.base_url) + (record.key ? escaped_size(*record.key) : 0) +
         escaped_size(record.model);
}

std::optional<EndpointRecord> decode_endpoint_record(std::string_view blob) {
  if (!is_valid_utf8(blob)) return std::nullopt;
  // The first three lines, then everything after the third line feed.
  std::array<std::string_view, 4> pieces;
  std::string_view rest = blob;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    pieces[i] = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  pieces[3] = rest;
  if (pieces[0] != RECORD_VERSION) return std::nullopt;
  EndpointRecord record{.base_url = unescaped(pieces[1]), .model = unescaped(pieces[3]), .key = std::nullopt};
  if (!pieces[2].empty()) record.key = unescaped(pieces[2]);
  return record;
}

std::optional<EndpointRecord> credential_read(CredentialStore& store, std::string_view target) {
  const auto blob = store.read_generic(target);
  if (!blob) return std::nullopt;
  return decode_endpoint_record(*blob);
}

std::expected<void, std::uint32_t> credential_write(CredentialStore& store, std::string_view target,
                                                    const EndpointRecord& record) {
  std::string blob = encode_endpoint_record(record);
  auto written = store.write_generic(target, blob);
  wipe(blob);
  return written;
}

std::expected<void, std::uint32_t> credential_delete(CredentialStore& store, std::string_view target) {
  auto deleted = store.delete_generic(target);
  if (!deleted && deleted.error() == CREDENTIAL_NOT_FOUND) return {};
  return deleted;
}

}  // namespace sprelo
