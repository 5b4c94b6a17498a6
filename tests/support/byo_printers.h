#pragma once
// Readable test failures for the outcomes of endpoint requests.

#include <ostream>

#include "core/byo/client.h"
#include "core/byo/probe.h"

namespace sprelo {

inline void PrintTo(const ChatOutcome& outcome, std::ostream* out) {
  if (outcome.kind() == ChatOutcome::Kind::Text) {
    *out << "Text(\"" << outcome.text() << "\")";
  } else {
    *out << outcome_kind(outcome).value_or("too-long");
    if (!outcome.reason().empty()) *out << " (" << outcome.reason() << ")";
  }
}

inline void PrintTo(const ProbeResult& result, std::ostream* out) {
  *out << probe_code(result);
  if (result.retry_after_seconds()) *out << " after " << *result.retry_after_seconds() << " s";
  if (result.kind() == ProbeResult::Kind::Answered) *out << " " << result.status();
}

}  // namespace sprelo
