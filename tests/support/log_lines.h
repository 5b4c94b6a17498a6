#pragma once
// The diagnostic log as a test reads it: the message of every line, in order,
// without its time stamp.

#include <string>
#include <vector>

#include "core/os/os.h"
#include "core/store/diagnostic_log.h"

namespace sprelo::testing {

// Nothing when the log does not exist.
inline std::vector<std::string> logged_messages(const DiagnosticLog& log) {
  std::vector<std::string> messages;
  const std::string text = read_file(log.path).value_or("");
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    messages.push_back(line.substr(line.find("] ") + 2));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return messages;
}

}  // namespace sprelo::testing
