#include "core/net/url.h"

namespace sprelo {

std::string_view url_authority(std::string_view url) {
  if (const std::size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
  }
  return url.substr(0, url.find_first_of("/?#"));
}

std::string_view url_host(std::string_view url) {
  std::string_view authority = url_authority(url);
  // "http://localhost:x@example.com" goes to example.com.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  if (const std::size_t close = authority.find(']'); authority.starts_with('[') && close != std::string_view::npos) {
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  while (host.ends_with(']')) host.remove_suffix(1);
  return host;
}

}  // namespace sprelo
