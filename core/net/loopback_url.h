#pragma once
// Whether a URL points at this machine: its host is "localhost", an IPv4
// address whose first byte is 127, or the IPv6 address ::1. Pure text work
// with no name lookup; anything it cannot read as such a host is not loopback.

#include <string_view>

namespace sprelo {

// The host is taken after the first "://" (when there is one), up to the
// first "/", "?" or "#", after the last "@" (user information never names the
// host), between "[" and "]" or else before the first ":", ASCII lower-cased.
bool is_loopback_url(std::string_view url);

}  // namespace sprelo
