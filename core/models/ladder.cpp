/*
 * Picks speech and clean-up models from fixed, best-first ladders of catalog entries.
 * speech_memory_budget takes half the memory less a reserve, and less the mem_mb of whatever
 * cleanup_choice picks. stt_ladder chooses one list by language need, graphics and processor
 * class, then drops entries over that budget. recommend_stt_model grades the top survivor.
 * quality_english and quality_text both read one keyed table of English texts.
 */
#include "core/models/ladder.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/i18n/strings.h"

namespace sprelo {
namespace {

constexpr const char* LADDER_DEFECT = "ladder ids must exist in the catalog";
constexpr const char* CLEANUP_DEFECT = "cleanup_choice only returns catalogued ids";

constexpr const CatalogEntry* SMALL_CLEANUP = &catalogued("qwen3-1.7b-q4", CLEANUP_DEFECT);
constexpr const CatalogEntry* LARGE_CLEANUP = &catalogued("qwen3-4b-q4", CLEANUP_DEFECT);

// Machines with at most this much memory run no clean-up model.
constexpr std::uint32_t NO_CLEANUP_MAX_MB = 4445;
// Below this the speech budget is a fixed floor, and an English machine with
// graphics hardware is not offered the medium model.
constexpr std::uint32_t LOW_MEMORY_BELOW_MB = 4097;
constexpr std::uint32_t LOW_MEMORY_BUDGET_MB = 1250;
// From this much memory a fast processor gets the larger clean-up model.
constexpr std::uint32_t LARGE_CLEANUP_FROM_MB = 9278;
// What the system and the program keep for themselves beside half the memory.
constexpr std::int64_t SYSTEM_RESERVE_MB = 250;

// Because rung is consteval, every catalog lookup below runs during compilation, so each ladder
// holds entry pointers fixed before the program starts.
consteval const CatalogEntry* rung(std::string_view id) { return &catalogued(id, LADDER_DEFECT); }

constexpr std::array ENGLISH_NO_GPU = {rung("whisper-base-en")};
constexpr std::array ENGLISH_GPU = {rung("whisper-medium-q5"), rung("whisper-small"), rung("whisper-base-en")};
constexpr std::array ENGLISH_GPU_LOW_MEMORY = {rung("whisper-small"), rung("whisper-base-en")};
constexpr std::array MULTILINGUAL_GPU = {rung("whisper-large-v3-turbo-q5"), rung("whisper-small"),
                                         rung("whisper-small-q5"),          rung("whisper-base"),
                                         rung("whisper-base-q5"),           rung("whisper-tiny-q5")};
constexpr std::array MULTILINGUAL_FAST = {rung("whisper-small"), rung("whisper-small-q5"), rung("whisper-base"),
                                          rung("whisper-base-q5"), rung("whisper-tiny-q5")};
constexpr std::array MULTILINGUAL_MID = {rung("whisper-base"), rung("whisper-base-q5"), rung("whisper-tiny-q5")};
constexpr std::array MULTILINGUAL_SLOW = {rung("whisper-base-q5"), rung("whisper-tiny-q5")};

constexpr const CatalogEntry* FLOOR_FALLBACK = rung("whisper-tiny-q5");

// English-only needs look only at graphics and memory. Multilingual needs with graphics ignore the
// processor class; without graphics, an unmeasured processor is treated as Mid. Example: 8,192 MB
// with graphics and English only gives ENGLISH_GPU, while 4,000 MB gives ENGLISH_GPU_LOW_MEMORY.
std::span<const CatalogEntry* const> ladder_list(const MachineProfile& profile, bool multilingual) {
  if (!multilingual) {
    if (!profile.gpu) return ENGLISH_NO_GPU;
    return profile.total_ram_mb >= LOW_MEMORY_BELOW_MB ? std::span<const CatalogEntry* const>(ENGLISH_GPU)
                                                       : ENGLISH_GPU_LOW_MEMORY;
  }
  if (profile.gpu) return MULTILINGUAL_GPU;
  switch (profile.cpu_class) {
    case CpuClass::Fast:
      return MULTILINGUAL_FAST;
    case CpuClass::Slow:
      return MULTILINGUAL_SLOW;
    case CpuClass::Mid:
    case CpuClass::NotMeasured:
      break;
  }
  return MULTILINGUAL_MID;
}

constexpr std::string_view REASON_RESPONSIVE =
    "chosen to stay responsive on this machine; a faster CPU or more memory would allow a more accurate model";
constexpr std::string_view REASON_GPU =
    "your graphics hardware runs the most accurate model faster than the processor runs a small one";
constexpr std::string_view REASON_FAST = "this machine measured fast enough for the larger, more accurate model";
constexpr std::string_view REASON_LATENCY = "the most accurate model that still keeps dictation quick here";
constexpr std::string_view REASON_FLOOR =
    "this machine is below the supported memory floor; running the smallest model available";

struct KeyedText {
  std::string_view key;
  std::string_view english;
};

// The first three entries sit at the indices of ModelQuality's values 0, 1 and 2, which
// quality_english relies on. The reasons after them are reached only by quality_text's search.
constexpr std::array<KeyedText, 8> QUALITY_TEXTS = {{
    {"model.quality.recommended", "recommended for your machine"},
    {"model.quality.fallback", "fallback for limited hardware, accuracy is noticeably lower"},
    {"model.quality.slow", "slow on this machine, better with a faster CPU or GPU"},
    {"model.reason.responsive", REASON_RESPONSIVE},
    {"model.reason.gpu", REASON_GPU},
    {"model.reason.fast", REASON_FAST},
    {"model.reason.latency", REASON_LATENCY},
    {"model.reason.floor", REASON_FLOOR},
}};

SttChoice choice(const CatalogEntry& entry, ModelQuality quality, std::string_view reason) {
  return {entry.id, reason, quality};
}

}  // namespace

std::uint32_t speech_memory_budget(const MachineProfile& profile) {
  const std::uint32_t ram = profile.total_ram_mb;
  // Below LOW_MEMORY_BELOW_MB no clean-up share is taken. cleanup_choice would return nullptr
  // there anyway, because this limit lies under NO_CLEANUP_MAX_MB.
  if (ram < LOW_MEMORY_BELOW_MB) return LOW_MEMORY_BUDGET_MB;
  // From 4,097 MB up, this value is at least 2,048 − 250 = 1,798. Example: 4,200 MB gives 2,100 −
  // 250 = 1,850, and with no clean-up model at that size the budget is 1,850.
  const std::int64_t half_less_reserve = static_cast<std::int64_t>(ram / 2) - SYSTEM_RESERVE_MB;
  const CatalogEntry* cleanup = cleanup_choice(profile);
  if (cleanup == nullptr) return static_cast<std::uint32_t>(half_less_reserve);
  // When the clean-up model needs more than is left, the budget is clamped to 0 rather than going
  // negative before the unsigned cast.
  return static_cast<std::uint32_t>(std::max<std::int64_t>(half_less_reserve - cleanup->mem_mb, 0));
}

const CatalogEntry* cleanup_choice(const MachineProfile& profile) {
  // The memory floor is checked first; the large model then needs both enough memory and a Fast
  // class. Example: 16,000 MB with a Mid processor gets SMALL_CLEANUP.
  if (profile.total_ram_mb <= NO_CLEANUP_MAX_MB) return nullptr;
  if (profile.total_ram_mb >= LARGE_CLEANUP_FROM_MB && profile.cpu_class == CpuClass::Fast) return LARGE_CLEANUP;
  return SMALL_CLEANUP;
}

std::vector<const CatalogEntry*> stt_ladder(const MachineProfile& profile, bool multilingual) {
  const std::uint32_t budget = speech_memory_budget(profile);
  std::vector<const CatalogEntry*> ladder;
  for (const CatalogEntry* entry : ladder_list(profile, multilingual)) {
    // An entry that fits, including one exactly at the budget, keeps its place. Entries that do
    // not fit are dropped, so the survivors stay best first.
    if (entry->mem_mb <= budget) ladder.push_back(entry);
  }
  return ladder;
}

std::string_view quality_english(ModelQuality quality) {
  // Indexes the table by the enum's numeric value, so only the three ModelQuality values may be
  // passed.
  return QUALITY_TEXTS[static_cast<std::size_t>(quality)].english;
}

SttChoice recommend_stt_model(const MachineProfile& profile, bool multilingual) {
  const std::vector<const CatalogEntry*> ladder = stt_ladder(profile, multilingual);
  // An empty ladder means no candidate fits the budget, and the fallback is offered without
  // checking its own mem_mb.
  if (ladder.empty()) return choice(*FLOOR_FALLBACK, ModelQuality::Fallback, REASON_FLOOR);
  const CatalogEntry& top = *ladder.front();
  // An entry without a size class is graded as Tiny, which yields Fallback.
  const ModelClass size = top.model_class.value_or(ModelClass::Tiny);
  if (size == ModelClass::Tiny) return choice(top, ModelQuality::Fallback, REASON_RESPONSIVE);
  if (profile.gpu) return choice(top, ModelQuality::Recommended, REASON_GPU);
  const bool small_or_medium = size == ModelClass::Small || size == ModelClass::Medium;
  // Without graphics: a Slow processor makes Base a Fallback and Small or Medium Slow; a Fast one
  // makes only Medium Slow; Mid and unmeasured make Small or Medium Slow. Every other class is
  // Recommended. Example: a Mid processor whose top entry is Base gets Recommended with
  // REASON_LATENCY.
  switch (profile.cpu_class) {
    case CpuClass::Slow:
      if (size == ModelClass::Base) return choice(top, ModelQuality::Fallback, REASON_RESPONSIVE);
      return choice(top, small_or_medium ? ModelQuality::Slow : ModelQuality::Recommended, REASON_LATENCY);
    case CpuClass::Fast:
      return choice(top, size == ModelClass::Medium ? ModelQuality::Slow : ModelQuality::Recommended, REASON_FAST);
    case CpuClass::Mid:
    case CpuClass::NotMeasured:
      break;
  }
  return choice(top, small_or_medium ? ModelQuality::Slow : ModelQuality::Recommended, REASON_LATENCY);
}

std::string quality_text(std::string_view english) {
  // Matches the exact English text, so a reason held in an SttChoice maps back to its key, which
  // is passed to translate together with the English.
  for (const KeyedText& text : QUALITY_TEXTS) {
    if (text.english == english) return translate(text.key, text.english);
  }
  return std::string(english);
}

}  // namespace sprelo
