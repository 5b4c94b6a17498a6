#pragma once
// Which speech models suit a machine: the memory left for a speech model
// once the clean-up model this machine would run has its share, the ladder of
// candidate models for each kind of machine cut to that budget, and the
// recommendation at its top with a quality and a reason. All pure; the texts
// are translated only by quality_text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/catalog.h"
#include "core/models/machine_profile.h"

namespace sprelo {

// MB that a speech model may use on this machine.
std::uint32_t speech_memory_budget(const MachineProfile& profile);

// The clean-up model this machine would run, or nullptr when it has too
// little memory for one.
const CatalogEntry* cleanup_choice(const MachineProfile& profile);

// The candidate speech models for this machine and language need, best
// first, keeping those whose mem_mb fits the budget. May be empty.
std::vector<const CatalogEntry*> stt_ladder(const MachineProfile& profile, bool multilingual);

enum class ModelQuality : std::uint8_t { Recommended = 0, Fallback = 1, Slow = 2 };

// The English text of a quality.
std::string_view quality_english(ModelQuality quality);

struct SttChoice {
  std::string_view id;      // a catalog id
  std::string_view reason;  // the English text of one of the reasons; translate with quality_text
  ModelQuality quality = ModelQuality::Recommended;

  bool operator==(const SttChoice&) const = default;
};

// The first model of the ladder with the quality and reason its size class
// earns on this machine; whisper-tiny-q5 as a fallback below the memory floor.
SttChoice recommend_stt_model(const MachineProfile& profile, bool multilingual);

// The interface-language text of a quality's or a reason's English text; any
// other text comes back unchanged.
std::string quality_text(std::string_view english);

}  // namespace sprelo
