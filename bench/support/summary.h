#pragma once
// The table scripts/bench prints after every program has run: one row per
// headline figure with ours, the peer's figure where an outside tool does the
// same work, their ratio (ours over the peer's, so below 1 means we are
// faster) and the target the figure is held to. Programs add rows to the file
// named by SPRELO_BENCH_SUMMARY; run alone, a program adds none.

#include <string>

namespace sprelo::bench {

struct SummaryRow {
  std::string figure;
  std::string ours;
  std::string peer;    // "-" without a peer
  std::string ratio;   // "-" without a peer
  std::string target;  // "-" without one
};

void add_to_summary(const SummaryRow& row);

// Milliseconds to three significant figures, in microseconds below 1 ms.
std::string format_ms(double ms);

// A ratio of two times to two decimals.
std::string format_ratio(double ratio);

// Bytes in MB (10^6), to one decimal.
std::string format_mb(double bytes);

}  // namespace sprelo::bench
