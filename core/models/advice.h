#pragma once
// How well each speech model size serves each dictation language, and the
// per-language advice on a larger model: the measured word error rates, the
// accuracy sentence of a model, and which larger model would help, whether
// this machine can run it, and the sentence that says so. All pure; the
// sentences are English.

#include <cstdint>
#include <string>

#include "core/models/catalog.h"
#include "core/models/machine_profile.h"
#include "core/text/languages.h"

namespace sprelo {

// Word error rates of one language on one size class, in percent.
struct AccuracyFigure {
  std::uint8_t source = 0;    // 0 measured on our own dictation recordings, 1 on read speech
  std::uint8_t category = 0;  // 0 strong, 1 usable for drafting, 2 rough, 3 not usable
  std::uint16_t low = 0;      // equal to high for a single figure; for Urdu, Urdu alone
  std::uint16_t high = 0;     // for Urdu, Urdu mixed with English

  bool operator==(const AccuracyFigure&) const = default;
};

AccuracyFigure accuracy_figure(Language language, ModelClass model_class);

// "{language}: strong on this model, about 8% word error rate (measured on ...)." and its kin.
std::string accuracy_text(Language language, ModelClass model_class);

enum class NextStepStatus : std::uint8_t {
  Fits = 0,             // runs within the speed target
  TooSlow = 1,          // the estimate is above the target
  NotEnoughMemory = 2,  // mem_mb is above the speech budget
  NeedsGpu = 3,         // the largest class on a machine without graphics hardware
  NoImprovement = 4,    // no larger model improves this language
};

struct NextStepChoice {
  const CatalogEntry* model = nullptr;  // the chosen larger model; nullptr with NoImprovement
  AccuracyFigure figure;                // the chosen model's figure
  NextStepStatus status = NextStepStatus::NoImprovement;
  float estimate_s = 0.0f;   // seconds per 10 seconds of speech on this machine (TooSlow and Fits)
  float target_s = 0.0f;     // the speed target, seconds per 10 seconds of speech
  bool still_rough = false;  // the category that stays is rough or not usable

  bool operator==(const NextStepChoice&) const = default;
};

// The larger model that would improve `language` over a model of
// `model_class`, with whether this machine runs it in time.
NextStepChoice next_step_choice(Language language, ModelClass model_class, const MachineProfile& profile);

// The next-step sentence of a choice made for `language` and `model_class`.
std::string next_step_text(Language language, ModelClass model_class, const NextStepChoice& choice);

}  // namespace sprelo
