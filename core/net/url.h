#pragma once
// The parts of a URL that the program reads itself: the authority and its
// host. Pure text work, the way the HTTP client's URLs are written: no
// percent-decoding, no name lookup.

#include <string_view>

namespace sprelo {

// The text after the first "://" (the whole text when there is none) up to
// the first "/", "?" or "#": user information, host and port.
std::string_view url_authority(std::string_view url);

// The host of the authority: after its last "@" (user information never
// names the host), between "[" and "]" or else before the first ":". Empty
// when the URL names no host ("http://:8080").
std::string_view url_host(std::string_view url);

}  // namespace sprelo
