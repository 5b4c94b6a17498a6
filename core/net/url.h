#pragma once
// The parts of a URL that the program reads itself: the authority, its host
// and the origin (scheme, host and port) a URL names. Pure text work, the way
// the HTTP client's URLs are written: no percent-decoding, no name lookup.

#include <string_view>

namespace sprelo {

// The text after the first "://" (the whole text when there is none) up to
// the first "/", "?" or "#": user information, host and port.
std::string_view url_authority(std::string_view url);

// The host of the authority: after its last "@" (user information never
// names the host), between "[" and "]" or else before the first ":". Empty
// when the URL names no host ("http://:8080").
std::string_view url_host(std::string_view url);

// True when both URLs name the same origin: the same scheme and host, compared
// without regard to ASCII case, and the same port, where a port left out (or
// left empty) stands for the scheme's own, 80 for http and 443 for https.
// Paths play no part.
bool same_origin(std::string_view a, std::string_view b);

}  // namespace sprelo
