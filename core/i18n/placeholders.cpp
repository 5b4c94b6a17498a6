/*
 * Finds "{name}" placeholders in a template and substitutes values for them. fill_placeholders
 * works only from the spans that placeholder_spans finds in the template, so text it inserts is
 * never searched again.
 */
#include "core/i18n/placeholders.h"

#include <algorithm>

namespace sprelo {
namespace {

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::vector<PlaceholderSpan> placeholder_spans(std::string_view text) {
  std::vector<PlaceholderSpan> spans;
  std::size_t at = 0;
  while ((at = text.find('{', at)) != std::string_view::npos) {
    const std::size_t close = text.find('}', at + 1);
    if (close == std::string_view::npos) break;
    // For "a{b c}{d}" the first "{" closes at index 5 with the name "b c", which fails. The search
    // then resumes at index 2 and finds "{d}" as the span from 6 to 9.
    const std::string_view name = text.substr(at + 1, close - at - 1);
    if (!name.empty() && std::ranges::all_of(name, is_name_character)) {
      spans.push_back({at, close + 1, name});
      at = close + 1;
    } else {
      // Not a placeholder: the "{" is plain text and a later "{" may still open one.
      at += 1;
    }
  }
  return spans;
}

std::string fill_placeholders(std::string_view text, const Placeholders& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const PlaceholderSpan& span : placeholder_spans(text)) {
    const auto value = std::ranges::find(values, span.name, &Placeholder::name);
    // A placeholder without a value is skipped without moving `copied`, so its own text goes out
    // with the next stretch of plain text.
    if (value == values.end()) continue;
    out.append(text.substr(copied, span.begin - copied));
    out.append(value->value);
    copied = span.end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace sprelo
