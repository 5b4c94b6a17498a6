#include "core/models/recommendation.h"

#include "core/models/catalog.h"
#include "core/models/installed.h"
#include "core/models/ladder.h"

namespace sprelo {

std::expected<Recommendation, std::string> recommend_for_display(const MachineProfile& profile, bool multilingual,
                                                                 const std::filesystem::path& models_folder) {
  const SttChoice choice = recommend_stt_model(profile, multilingual);
  const CatalogEntry* entry = catalog_entry(choice.id);
  if (entry == nullptr) return std::unexpected("recommended model missing from the catalog");
  return Recommendation{
      .id = std::string(entry->id),
      .file = std::string(entry->file),
      .bytes = entry->bytes,
      .reason = quality_text(choice.reason),
      .quality = quality_text(quality_english(choice.quality)),
      .present = model_integrity(models_folder, *entry, false) == Integrity::Ok,
  };
}

}  // namespace sprelo
