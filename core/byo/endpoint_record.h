#pragma once
// One of the user's own endpoints as the credential store keeps it: the base
// URL, the model and the optional key. The engine builds its endpoint clients
// from it; the desktop side reads and writes it.

#include <optional>
#include <string>

namespace sprelo {

struct EndpointRecord {
  std::string base_url;            // normalize_base_url's form when stored by store_endpoint
  std::string model;               // trimmed when stored by store_endpoint
  std::optional<std::string> key;  // sent as a bearer token; none when no key is stored

  bool operator==(const EndpointRecord&) const = default;
};

}  // namespace sprelo
