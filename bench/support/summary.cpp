/*
 * Appends summary rows to a file and formats the times, ratios and sizes they hold.
 */
#include "bench/support/summary.h"

#include <cstdlib>
#include <format>
#include <fstream>

namespace sprelo::bench {

void add_to_summary(const SummaryRow& row) {
  const char* path = std::getenv("SPRELO_BENCH_SUMMARY");
  // An unset or empty variable means the program is run alone, and no row is added.
  if (path == nullptr || *path == '\0') return;
  // Appends one tab-separated line. The temporary stream opens and closes the file for each row.
  std::ofstream(path, std::ios::app) << std::format("{}\t{}\t{}\t{}\t{}\n", row.figure, row.ours, row.peer, row.ratio,
                                                    row.target);
}

// For example, 0.0042 gives "4.20 µs", 0.42 gives "420 µs", 4.2 gives "4.20 ms" and 420 gives "420
// ms".
std::string format_ms(double ms) {
  if (ms < 0.01) return std::format("{:.2f} µs", ms * 1000);
  if (ms < 0.1) return std::format("{:.1f} µs", ms * 1000);
  if (ms < 1) return std::format("{:.0f} µs", ms * 1000);
  if (ms < 10) return std::format("{:.2f} ms", ms);
  if (ms < 100) return std::format("{:.1f} ms", ms);
  return std::format("{:.0f} ms", ms);
}

std::string format_ratio(double ratio) { return std::format("{:.2f}", ratio); }

std::string format_mb(double bytes) { return std::format("{:.1f} MB", bytes / 1e6); }

}  // namespace sprelo::bench
