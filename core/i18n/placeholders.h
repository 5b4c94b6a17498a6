#pragma once
// Named placeholders in interface texts, written "{name}". Filling replaces
// each known placeholder by its value in one left-to-right pass: unknown or
// malformed placeholders stay as written and values are never scanned again.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sprelo {

// One placeholder value; the first pair with a matching name wins.
struct Placeholder {
  std::string name;
  std::string value;
};
using Placeholders = std::vector<Placeholder>;

// Where a well-formed placeholder sits in a template: the bytes from `begin`
// (its "{") up to `end` (just past its "}"); `name` is the text between.
struct PlaceholderSpan {
  std::size_t begin;
  std::size_t end;
  std::string_view name;
};

// The well-formed placeholders of a template, left to right. A name is one or
// more ASCII letters, digits and "_"; a "{" that does not open one is text.
std::vector<PlaceholderSpan> placeholder_spans(std::string_view text);

// The template with every placeholder that has a value replaced by it.
std::string fill_placeholders(std::string_view text, const Placeholders& values);

}  // namespace sprelo
