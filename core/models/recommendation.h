#pragma once
// The recommended speech model as the settings window shows it: its catalog
// facts, the reason and quality in the interface language, and whether its
// file is already complete in the models folder. Shared by the pair advice
// and the model status.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "core/models/machine_profile.h"

namespace sprelo {

struct Recommendation {
  std::string id;
  std::string file;
  std::uint64_t bytes = 0;
  std::string reason;    // in the interface language
  std::string quality;   // in the interface language
  bool present = false;  // its file in the models folder has the catalog size

  bool operator==(const Recommendation&) const = default;
};

// The recommendation for this machine and language need, with its file
// looked for in `models_folder`. Fails with "recommended model missing from
// the catalog" should the recommended id have no catalog entry.
std::expected<Recommendation, std::string> recommend_for_display(const MachineProfile& profile, bool multilingual,
                                                                 const std::filesystem::path& models_folder);

}  // namespace sprelo
