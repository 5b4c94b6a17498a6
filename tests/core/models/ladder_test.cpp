#include "core/models/ladder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n/strings.h"

namespace sprelo {
namespace {

MachineProfile machine(std::uint32_t ram_mb, CpuClass cpu_class, bool gpu = false) {
  return {.total_ram_mb = ram_mb, .logical_cores = 8, .cpu_class = cpu_class, .gpu = gpu};
}

std::vector<std::string_view> ids(const std::vector<const CatalogEntry*>& entries) {
  std::vector<std::string_view> list;
  for (const CatalogEntry* entry : entries) list.push_back(entry->id);
  return list;
}

TEST(SpeechMemoryBudget, LeavesRoomForTheCleanupModelAtTheThresholds) {
  const struct {
    std::uint32_t ram_mb;
    CpuClass cpu_class;
    std::uint32_t budget;
    std::string_view cleanup;  // empty: none
  } cases[] = {
      {0, CpuClass::Fast, 1250, ""},
      {4096, CpuClass::Mid, 1250, ""},
      {4097, CpuClass::Mid, 1798, ""},
      {4445, CpuClass::Fast, 1972, ""},
      {4446, CpuClass::Mid, 0, "qwen3-1.7b-q4"},
      {8192, CpuClass::NotMeasured, 1873, "qwen3-1.7b-q4"},
      {9277, CpuClass::Fast, 2415, "qwen3-1.7b-q4"},
      {9278, CpuClass::Fast, 0, "qwen3-4b-q4"},
      {16384, CpuClass::Fast, 3553, "qwen3-4b-q4"},
      {16384, CpuClass::Mid, 5969, "qwen3-1.7b-q4"},
      {16384, CpuClass::Slow, 5969, "qwen3-1.7b-q4"},
      {16384, CpuClass::NotMeasured, 5969, "qwen3-1.7b-q4"},
  };
  for (const auto& c : cases) {
    const MachineProfile profile = machine(c.ram_mb, c.cpu_class);
    EXPECT_EQ(speech_memory_budget(profile), c.budget) << c.ram_mb;
    const CatalogEntry* cleanup = cleanup_choice(profile);
    EXPECT_EQ(cleanup != nullptr ? cleanup->id : "", c.cleanup) << c.ram_mb;
  }
}

TEST(SttLadder, TheListOfTheMachineCutToTheBudget) {
  const struct {
    MachineProfile profile;
    bool multilingual;
    std::vector<std::string_view> ladder;
  } cases[] = {
      {machine(16384, CpuClass::Fast), false, {"whisper-base-en"}},
      {machine(16384, CpuClass::Mid, true), false, {"whisper-medium-q5", "whisper-small", "whisper-base-en"}},
      {machine(4097, CpuClass::Mid, true), false, {"whisper-medium-q5", "whisper-small", "whisper-base-en"}},
      {machine(4096, CpuClass::Mid, true), false, {"whisper-small", "whisper-base-en"}},
      {machine(8192, CpuClass::Slow, true),
       true,
       {"whisper-large-v3-turbo-q5", "whisper-small", "whisper-small-q5", "whisper-base", "whisper-base-q5",
        "whisper-tiny-q5"}},
      {machine(4096, CpuClass::Fast, true),
       true,
       {"whisper-small", "whisper-small-q5", "whisper-base", "whisper-base-q5", "whisper-tiny-q5"}},
      {machine(16384, CpuClass::Fast),
       true,
       {"whisper-small", "whisper-small-q5", "whisper-base", "whisper-base-q5", "whisper-tiny-q5"}},
      {machine(16384, CpuClass::Mid), true, {"whisper-base", "whisper-base-q5", "whisper-tiny-q5"}},
      {machine(16384, CpuClass::NotMeasured), true, {"whisper-base", "whisper-base-q5", "whisper-tiny-q5"}},
      {machine(16384, CpuClass::Slow), true, {"whisper-base-q5", "whisper-tiny-q5"}},
      {machine(5326, CpuClass::Slow), true, {"whisper-tiny-q5"}},  // budget 440
      {machine(4446, CpuClass::Mid), true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(stt_ladder(c.profile, c.multilingual)), c.ladder)
        << c.profile.total_ram_mb << " MB, gpu " << c.profile.gpu << ", multilingual " << c.multilingual;
  }
}

TEST(RecommendSttModel, QualityAndReasonByClassAndMachine) {
  constexpr std::string_view RESPONSIVE =
      "chosen to stay responsive on this machine; a faster CPU or more memory would allow a more accurate model";
  constexpr std::string_view GPU =
      "your graphics hardware runs the most accurate model faster than the processor runs a small one";
  constexpr std::string_view FAST = "this machine measured fast enough for the larger, more accurate model";
  constexpr std::string_view LATENCY = "the most accurate model that still keeps dictation quick here";
  constexpr std::string_view FLOOR =
      "this machine is below the supported memory floor; running the smallest model available";
  const struct {
    MachineProfile profile;
    bool multilingual;
    SttChoice choice;
  } cases[] = {
      {machine(4446, CpuClass::Mid), true, {"whisper-tiny-q5", FLOOR, ModelQuality::Fallback}},
      {machine(8192, CpuClass::Mid), false, {"whisper-base-en", LATENCY, ModelQuality::Recommended}},
      {machine(8192, CpuClass::NotMeasured), false, {"whisper-base-en", LATENCY, ModelQuality::Recommended}},
      {machine(8192, CpuClass::Fast), false, {"whisper-base-en", FAST, ModelQuality::Recommended}},
      {machine(8192, CpuClass::Slow), false, {"whisper-base-en", RESPONSIVE, ModelQuality::Fallback}},
      {machine(16384, CpuClass::Mid, true), true, {"whisper-large-v3-turbo-q5", GPU, ModelQuality::Recommended}},
      {machine(16384, CpuClass::Mid, true), false, {"whisper-medium-q5", GPU, ModelQuality::Recommended}},
      {machine(16384, CpuClass::Fast), true, {"whisper-small", FAST, ModelQuality::Recommended}},
      {machine(16384, CpuClass::Mid), true, {"whisper-base", LATENCY, ModelQuality::Recommended}},
      {machine(16384, CpuClass::Slow), true, {"whisper-base-q5", RESPONSIVE, ModelQuality::Fallback}},
      {machine(5326, CpuClass::Slow), true, {"whisper-tiny-q5", RESPONSIVE, ModelQuality::Fallback}},
      {machine(5326, CpuClass::Fast, true), true, {"whisper-tiny-q5", RESPONSIVE, ModelQuality::Fallback}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recommend_stt_model(c.profile, c.multilingual), c.choice)
        << c.profile.total_ram_mb << " MB, gpu " << c.profile.gpu << ", multilingual " << c.multilingual;
  }
}

class QualityText : public ::testing::Test {
 protected:
  void TearDown() override { set_ui_language("en", {}); }
};

TEST_F(QualityText, TranslatesTheEightTextsAndGivesBackAnyOther) {
  EXPECT_EQ(quality_english(ModelQuality::Recommended), "recommended for your machine");
  EXPECT_EQ(quality_english(ModelQuality::Fallback), "fallback for limited hardware, accuracy is noticeably lower");
  EXPECT_EQ(quality_english(ModelQuality::Slow), "slow on this machine, better with a faster CPU or GPU");

  EXPECT_EQ(quality_text("recommended for your machine"), "recommended for your machine");
  install_ui_table("fr", {{"model.quality.recommended", "recommandé"}, {"model.reason.floor", "plancher"}});
  EXPECT_EQ(quality_text("recommended for your machine"), "recommandé");
  EXPECT_EQ(quality_text(recommend_stt_model(machine(4446, CpuClass::Mid), true).reason), "plancher");
  EXPECT_EQ(quality_text("fallback for limited hardware, accuracy is noticeably lower"),
            "fallback for limited hardware, accuracy is noticeably lower");
  EXPECT_EQ(quality_text("Recommended for your machine"), "Recommended for your machine");
  EXPECT_EQ(quality_text(""), "");
}

}  // namespace
}  // namespace sprelo
