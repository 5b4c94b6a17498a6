#include "core/net/url.h"

#include "core/text/ascii.h"

namespace sprelo {
namespace {

// The scheme before "://"; empty when there is none.
std::string_view url_scheme(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  return scheme_end == std::string_view::npos ? std::string_view{} : url.substr(0, scheme_end);
}

// The authority without its user information: host and port.
std::string_view host_and_port(std::string_view url) {
  std::string_view authority = url_authority(url);
  // "http://localhost:x@example.com" goes to example.com.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return authority;
}

// The port after the host, or the scheme's own when none is written.
std::string_view url_port(std::string_view url) {
  const std::string_view authority = host_and_port(url);
  // The colons inside "[...]" belong to an IPv6 address.
  const std::size_t host_end = authority.starts_with('[') ? authority.find(']') : 0;
  const std::size_t colon = host_end == std::string_view::npos ? host_end : authority.find(':', host_end);
  if (colon != std::string_view::npos && colon + 1 < authority.size()) return authority.substr(colon + 1);
  const std::string_view scheme = url_scheme(url);
  if (equals_ignoring_ascii_case(scheme, "http")) return "80";
  if (equals_ignoring_ascii_case(scheme, "https")) return "443";
  return {};
}

}  // namespace

std::string_view url_authority(std::string_view url) {
  if (const std::size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
  }
  return url.substr(0, url.find_first_of("/?#"));
}

std::string_view url_host(std::string_view url) {
  const std::string_view authority = host_and_port(url);
  std::string_view host;
  if (const std::size_t close = authority.find(']'); authority.starts_with('[') && close != std::string_view::npos) {
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  while (host.ends_with(']')) host.remove_suffix(1);
  return host;
}

bool same_origin(std::string_view a, std::string_view b) {
  return equals_ignoring_ascii_case(url_scheme(a), url_scheme(b)) &&
         equals_ignoring_ascii_case(url_host(a), url_host(b)) && url_port(a) == url_port(b);
}

}  // namespace sprelo
