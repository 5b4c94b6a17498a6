#pragma once
// Whether a host, or the host of a URL, is this machine: "localhost", an IPv4
// address whose first byte is 127, or the IPv6 address ::1. Pure text work
// with no name lookup; anything it cannot read as such a host is not
// loopback. The HTTP client sends loopback requests past any proxy, and the
// endpoint settings call an endpoint that is not loopback external: both ask here.

#include <string_view>

namespace sprelo {

// `host` without brackets around an IPv6 address; ASCII case does not matter.
bool is_loopback_host(std::string_view host);

// The host is taken after the first "://" (when there is one), up to the
// first "/", "?" or "#", after the last "@" (user information never names the
// host), between "[" and "]" or else before the first ":".
bool is_loopback_url(std::string_view url);

}  // namespace sprelo
