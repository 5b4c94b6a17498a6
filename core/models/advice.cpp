/*
 * Builds English dictation advice for a language and model size class from fixed tables: accuracy
 * per language and class, speed per machine, and one catalog model per class. accuracy_text
 * describes the current class alone. next_step_choice collects larger classes that measurably
 * improve on it, marks each as fitting or blocked by GPU, memory or speed against the machine
 * profile, and picks one; next_step_text renders that choice. The tables are indexed by the
 * numeric values of Language and ModelClass, so their orders must follow those enums.
 */
#include "core/models/advice.h"

#include <array>
#include <format>
#include <optional>
#include <vector>

#include "core/models/ladder.h"

namespace sprelo {
namespace {

using Row = std::array<AccuracyFigure, 5>;

// Indexed by Language, then ModelClass.
constexpr std::array<Row, 7> ACCURACY = {{
    {{{1, 0, 16, 16}, {1, 0, 12, 12}, {1, 0, 8, 8}, {1, 0, 5, 5}, {1, 0, 6, 6}}},              // English
    {{{1, 0, 20, 20}, {1, 0, 11, 11}, {1, 0, 7, 7}, {1, 0, 7, 7}, {1, 0, 3, 3}}},              // Spanish
    {{{1, 2, 43, 43}, {1, 1, 31, 31}, {1, 0, 16, 16}, {1, 0, 12, 12}, {1, 0, 10, 10}}},        // French
    {{{1, 3, 69, 69}, {1, 2, 47, 47}, {1, 1, 29, 29}, {1, 0, 19, 19}, {1, 0, 15, 15}}},        // Arabic
    {{{1, 3, 112, 112}, {1, 3, 104, 104}, {1, 2, 61, 61}, {1, 2, 41, 41}, {1, 1, 31, 31}}},    // Hindi
    {{{0, 3, 71, 79}, {0, 2, 50, 61}, {0, 2, 34, 44}, {0, 2, 24, 43}, {0, 2, 14, 44}}},        // Urdu
    {{{1, 3, 108, 108}, {1, 3, 113, 113}, {1, 3, 106, 106}, {1, 3, 104, 104}, {1, 3, 94, 94}}},  // Bengali
}};

// A figure's source indexes this array, so it must be 0 or 1.
constexpr std::array<std::string_view, 2> SOURCE_TEXTS = {
    "measured on our own dictation recordings",
    "measured on read speech; expect a little worse when dictating",
};

constexpr const char* REPRESENTATIVE_DEFECT = "every size class must have a benchmarked catalog entry";

// The benchmarked model of each size class; Tiny is never a step up.
constexpr std::array<const CatalogEntry*, 5> REPRESENTATIVE = {
    nullptr,
    &catalogued("whisper-base", REPRESENTATIVE_DEFECT),
    &catalogued("whisper-small", REPRESENTATIVE_DEFECT),
    &catalogued("whisper-medium-q5", REPRESENTATIVE_DEFECT),
    &catalogued("whisper-large-v3-turbo-q5", REPRESENTATIVE_DEFECT),
};

// Seconds per 10 seconds of speech, indexed by ModelClass (Tiny unused).
using Timings = std::array<float, 5>;
// The Tiny slot holds 0 and is never read, since only classes above the current one are estimated.
constexpr Timings GPU_TIMES = {0.0f, 0.29f, 0.67f, 1.69f, 1.97f};
constexpr Timings FAST_CPU_TIMES = {0.0f, 0.67f, 1.98f, 5.87f, 11.23f};
constexpr Timings SLOW_CPU_TIMES = {0.0f, 3.9f, 12.4f, 38.8f, 55.0f};

std::size_t index_of(ModelClass model_class) { return static_cast<std::size_t>(model_class); }

float estimated_seconds(ModelClass model_class, const MachineProfile& profile) {
  const std::size_t k = index_of(model_class);
  if (profile.gpu) return GPU_TIMES[k];
  switch (profile.cpu_class) {
    case CpuClass::Fast:
      return FAST_CPU_TIMES[k];
    case CpuClass::Slow:
      return SLOW_CPU_TIMES[k];
    case CpuClass::Mid:
    case CpuClass::NotMeasured:
      break;
  }
  // A mid-range or unmeasured processor counts as half as fast as a fast one, so the class at
  // index 2 comes to 1.98 × 2 = 3.96 seconds.
  return FAST_CPU_TIMES[k] * 2.0f;
}

float speed_target(Language language, const MachineProfile& profile) {
  // An estimate above this target marks a candidate TooSlow. On a fast processor, an English step
  // to the class at index 2 (1.98) meets the 2 second target, while index 3 (5.87) does not.
  if (language == Language::Hindi || language == Language::Urdu || language == Language::Bengali) return 8.0f;
  return profile.cpu_class == CpuClass::Slow ? 6.0f : 2.0f;
}

int rate_band(std::uint16_t rate) {
  // Word error rate bands run 0 to 20, 21 to 35, 36 to 65 and above 65. A step that drops a band
  // counts as measurable even when its category stays the same.
  if (rate <= 20) return 0;
  if (rate <= 35) return 1;
  if (rate <= 65) return 2;
  return 3;
}

struct Candidate {
  ModelClass model_class;
  const CatalogEntry* model;
  AccuracyFigure figure;
  NextStepStatus status;
  float estimate_s;
};

// Among the candidates that fit: the lowest category, then the smaller
// download, then the smaller class.
bool better_fitting(const Candidate& a, const Candidate& b) {
  // All comparisons are strict, so an earlier candidate is replaced only by a strictly better one.
  // Download size decides only between equal categories.
  if (a.figure.category != b.figure.category) return a.figure.category < b.figure.category;
  if (a.model->bytes != b.model->bytes) return a.model->bytes < b.model->bytes;
  return a.model_class < b.model_class;
}

// Among candidates that do not fit: too slow before needing graphics
// hardware before lacking memory; then the lowest category, then the smaller class.
int unfit_rank(NextStepStatus status) {
  switch (status) {
    case NextStepStatus::TooSlow:
      return 0;
    case NextStepStatus::NeedsGpu:
      return 1;
    default:
      return 2;
  }
}

bool better_unfit(const Candidate& a, const Candidate& b) {
  // Status rank comes first, so a too-slow candidate is offered ahead of one with a better
  // category that needs a GPU or more memory.
  if (unfit_rank(a.status) != unfit_rank(b.status)) return unfit_rank(a.status) < unfit_rank(b.status);
  if (a.figure.category != b.figure.category) return a.figure.category < b.figure.category;
  return a.model_class < b.model_class;
}

std::string improvement_text(Language language, const AccuracyFigure& current, const AccuracyFigure& next) {
  // Both exact, e.g. 12 and 8, reads "from about 12% to about 8% word error rate". An equal high
  // value means only the language-alone figure moved. Otherwise both ranges are shown, e.g. "from
  // about 40 to 60% down to about 30 to 50%".
  if (current.low == current.high && next.low == next.high) {
    return std::format("from about {}% to about {}% word error rate", current.high, next.high);
  }
  if (next.high == current.high) {
    const std::string_view name = language_english_name(language);
    return std::format("from about {}% to about {}% on {} alone, with mixed {} and English unchanged at about {}%",
                       current.low, next.low, name, name, next.high);
  }
  return std::format("from about {} to {}% down to about {} to {}%", current.low, current.high, next.low, next.high);
}

}  // namespace

AccuracyFigure accuracy_figure(Language language, ModelClass model_class) {
  return ACCURACY[static_cast<std::size_t>(language)][index_of(model_class)];
}

std::string accuracy_text(Language language, ModelClass model_class) {
  const AccuracyFigure figure = accuracy_figure(language, model_class);
  const std::string rate = figure.low == figure.high ? std::format("about {}%", figure.low)
                                                     : std::format("about {} to {}%", figure.low, figure.high);
  // Category 3 or above takes the default wording.
  const std::string_view source = SOURCE_TEXTS[figure.source];
  const std::string_view name = language_english_name(language);
  switch (figure.category) {
    case 0:
      return std::format("{}: strong on this model, {} word error rate ({}).", name, rate, source);
    case 1:
      return std::format(
          "{}: usable for drafting, {} of words may need a quick fix ({}). A larger model or your own cloud "
          "endpoint does better.",
          name, rate, source);
    case 2:
      return std::format(
          "{}: rough on this model, {} word error rate ({}). A larger model or your own cloud endpoint is "
          "recommended.",
          name, rate, source);
    default:
      return std::format(
          "{}: not usable on this model, {} word error rate ({}). Use a larger model or your own cloud endpoint.",
          name, rate, source);
  }
}

NextStepChoice next_step_choice(Language language, ModelClass model_class, const MachineProfile& profile) {
  const AccuracyFigure current = accuracy_figure(language, model_class);
  const std::uint32_t budget = speech_memory_budget(profile);
  const float target = speed_target(language, profile);

  std::vector<Candidate> candidates;
  for (ModelClass larger : ALL_MODEL_CLASSES) {
    // Only classes above the current one are candidates, which also keeps the null Tiny entry of
    // REPRESENTATIVE from being read.
    if (larger <= model_class) continue;
    const AccuracyFigure figure = accuracy_figure(language, larger);
    // A larger class is dropped unless it lowers either the category or the band of its low rate.
    // Against a current low of 47 (band 2) in the same category, a low of 34 (band 1) is kept and
    // a low of 40 (band 2) is dropped.
    if (figure.category >= current.category && rate_band(figure.low) >= rate_band(current.low)) continue;
    const CatalogEntry* model = REPRESENTATIVE[index_of(larger)];
    Candidate candidate{larger, model, figure, NextStepStatus::Fits, 0.0f};
    // The GPU check comes first, so LargeTurbo without a GPU is NeedsGpu even when memory is also
    // short. Its estimate stays 0, as does that of a memory-blocked candidate.
    if (larger == ModelClass::LargeTurbo && !profile.gpu) {
      candidate.status = NextStepStatus::NeedsGpu;
    } else if (model->mem_mb > budget) {
      candidate.status = NextStepStatus::NotEnoughMemory;
    } else {
      candidate.estimate_s = estimated_seconds(larger, profile);
      candidate.status = candidate.estimate_s > target ? NextStepStatus::TooSlow : NextStepStatus::Fits;
    }
    candidates.push_back(candidate);
  }

  std::optional<Candidate> chosen;
  for (const Candidate& candidate : candidates) {
    if (candidate.status == NextStepStatus::Fits && (!chosen || better_fitting(candidate, *chosen))) chosen = candidate;
  }
  // A blocked candidate is chosen only when none fits, so that next_step_text can say why it
  // cannot be used.
  if (!chosen) {
    for (const Candidate& candidate : candidates) {
      if (!chosen || better_unfit(candidate, *chosen)) chosen = candidate;
    }
  }

  NextStepChoice result;
  result.target_s = target;
  if (!chosen) {
    // With no candidate, model, figure and status keep NextStepChoice's own initial values, and
    // only roughness (category 2 or worse) is set.
    result.still_rough = current.category >= 2;
    return result;
  }
  result.model = chosen->model;
  result.figure = chosen->figure;
  result.status = chosen->status;
  result.estimate_s = chosen->estimate_s;
  // A blocked choice cannot be run, so roughness is judged on the current category; a fitting
  // choice is judged on the category it would reach.
  const std::uint8_t staying = chosen->status == NextStepStatus::Fits ? chosen->figure.category : current.category;
  result.still_rough = staying >= 2;
  return result;
}

std::string next_step_text(Language language, ModelClass model_class, const NextStepChoice& choice) {
  const std::string_view name = language_english_name(language);
  // Without a model, the text points to a cloud endpoint when the current class is rough, and
  // otherwise advises staying.
  if (choice.status == NextStepStatus::NoImprovement || choice.model == nullptr) {
    if (choice.still_rough) {
      return std::format(
          "{}: no model we ship reaches usable quality here, so your own cloud endpoint is the honest option.", name);
    }
    return std::format("{}: nothing larger measurably improves this, so stay where you are.", name);
  }
  const AccuracyFigure current = accuracy_figure(language, model_class);
  // The size is bytes divided by 1,048,576, so 1,572,864,000 bytes shows as 1500 MB.
  std::string text = std::format("{}: {} takes this {}, a {} MB download.", name, choice.model->id,
                                 improvement_text(language, current, choice.figure),
                                 choice.model->bytes / 1'048'576);
  switch (choice.status) {
    case NextStepStatus::TooSlow:
      // An estimate of 3.96 against a target of 2.0 reads "about 4.0 seconds ... against a 2
      // second target".
      text += std::format(
          " It runs at about {:.1f} seconds per 10 seconds of speech on this machine, against a {} second target, "
          "so dictation will feel slower.",
          choice.estimate_s, static_cast<int>(choice.target_s));
      break;
    case NextStepStatus::NotEnoughMemory:
      text += " This machine does not have the memory to run it.";
      break;
    case NextStepStatus::NeedsGpu:
      text +=
          " It needs GPU acceleration, which this build does not have yet, so it is not offered on processor alone.";
      break;
    default:
      break;
  }
  if (choice.still_rough) {
    // A fitting step that stays rough suggests weighing the cloud endpoint, while a blocked one
    // names the endpoint as the route until it can run.
    text += choice.status == NextStepStatus::Fits
                ? " Even then it stays rough, so your own cloud endpoint is worth weighing."
                : " Until then, your own cloud endpoint is the reliable route.";
  }
  return text;
}

}  // namespace sprelo
