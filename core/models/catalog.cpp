/*
 * Gives the text name of each size class, and tells whether a path names one of the catalog's
 * multilingual speech model files by comparing its exact UTF-8 file name.
 */
#include "core/models/catalog.h"

#include <algorithm>
#include <string>

#include "core/text/path_text.h"

namespace sprelo {

std::string_view model_class_name(ModelClass model_class) {
  switch (model_class) {
    case ModelClass::Tiny:
      return "Tiny";
    case ModelClass::Base:
      return "Base";
    case ModelClass::Small:
      return "Small";
    case ModelClass::Medium:
      return "Medium";
    case ModelClass::LargeTurbo:
      return "LargeTurbo";
  }
  // Reached only for a value outside the enumerators; it falls back to the smallest class's name.
  return "Tiny";
}

bool is_catalog_model_file(const std::filesystem::path& path) {
  if (!path.has_filename()) return false;
  const std::optional<std::string> name = unicode_path_text(path.filename());
  if (!name) return false;
  return std::ranges::any_of(MODEL_CATALOG, [&](const CatalogEntry& entry) {
    return entry.is_speech() && entry.is_multilingual() && entry.file == *name;
  });
}

}  // namespace sprelo
