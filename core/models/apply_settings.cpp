/*
 * Turns a SaveOutcome into one line of JSON for the page, with its keys in a fixed order and an
 * absent warning written as null.
 */
#include "core/models/apply_settings.h"

#include <nlohmann/json.hpp>

namespace sprelo {

std::string save_outcome_json(const SaveOutcome& outcome) {
  using Json = nlohmann::ordered_json;
  const Json value = {
      {"applied_live", outcome.applied_live},
      {"needs_restart", outcome.needs_restart},
      {"warning", outcome.warning ? Json(*outcome.warning) : Json(nullptr)},
      {"restart_requested", outcome.restart_requested},
  };
  // Compact output; invalid UTF-8 in the warning is replaced instead of making the dump throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace sprelo
