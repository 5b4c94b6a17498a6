#include "core/net/loopback.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/net/url.h"
#include "core/text/ascii.h"

namespace sprelo {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// Dotted-decimal IPv4: four numbers of 0..255 without leading zeros.
std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
  const auto parts = split(text, '.');
  if (parts.size() != 4) return std::nullopt;
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string_view part = parts[i];
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return std::nullopt;
    unsigned value = 0;
    for (const char c : part) {
      if (!is_digit(c)) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return bytes;
}

// The 16-bit groups of one side of "::" (an empty side has none); the last
// group may be a dotted IPv4 address, which counts as two groups.
std::optional<std::vector<std::uint16_t>> parse_ipv6_groups(std::string_view text, bool ipv4_allowed) {
  std::vector<std::uint16_t> groups;
  if (text.empty()) return groups;
  const auto parts = split(text, ':');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (ipv4_allowed && i + 1 == parts.size() && part.find('.') != std::string_view::npos) {
      const auto ipv4 = parse_ipv4(part);
      if (!ipv4) return std::nullopt;
      groups.push_back(static_cast<std::uint16_t>(((*ipv4)[0] << 8) | (*ipv4)[1]));
      groups.push_back(static_cast<std::uint16_t>(((*ipv4)[2] << 8) | (*ipv4)[3]));
      continue;
    }
    if (part.empty() || part.size() > 4) return std::nullopt;
    for (const char c : part) {
      if (!is_hex_digit(c)) return std::nullopt;
    }
    std::uint16_t group = 0;
    std::from_chars(part.data(), part.data() + part.size(), group, 16);
    groups.push_back(group);
  }
  return groups;
}

// The eight groups of an IPv6 address in text form, "::" standing for one or
// more zero groups; no zone index.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view text) {
  const std::size_t gap = text.find("::");
  std::optional<std::vector<std::uint16_t>> head;
  std::optional<std::vector<std::uint16_t>> tail;
  if (gap == std::string_view::npos) {
    head = parse_ipv6_groups(text, true);
    tail.emplace();
    if (!head || head->size() != 8) return std::nullopt;
  } else {
    const std::string_view after = text.substr(gap + 2);
    if (after.find("::") != std::string_view::npos) return std::nullopt;
    head = parse_ipv6_groups(text.substr(0, gap), false);
    tail = parse_ipv6_groups(after, true);
    if (!head || !tail || head->size() + tail->size() > 7) return std::nullopt;
  }
  std::array<std::uint16_t, 8> address{};
  std::ranges::copy(*head, address.begin());
  std::ranges::copy(*tail, address.end() - static_cast<std::ptrdiff_t>(tail->size()));
  return address;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  const std::string lower = ascii_lower_case(host);
  if (const auto ipv4 = parse_ipv4(lower)) return (*ipv4)[0] == 127;
  if (const auto ipv6 = parse_ipv6(lower)) return *ipv6 == std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0, 0, 1};
  return lower == "localhost";
}

bool is_loopback_url(std::string_view url) { return is_loopback_host(url_host(url)); }

}  // namespace sprelo
