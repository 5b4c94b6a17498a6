#include "core/models/advice.h"

#include <gtest/gtest.h>

namespace sprelo {
namespace {

MachineProfile machine(std::uint32_t ram_mb, CpuClass cpu_class, bool gpu = false) {
  return {.total_ram_mb = ram_mb, .logical_cores = 8, .cpu_class = cpu_class, .gpu = gpu};
}

TEST(AccuracyFigure, CellsOfTheTable) {
  EXPECT_EQ(accuracy_figure(Language::English, ModelClass::Tiny), (AccuracyFigure{1, 0, 16, 16}));
  EXPECT_EQ(accuracy_figure(Language::Spanish, ModelClass::LargeTurbo), (AccuracyFigure{1, 0, 3, 3}));
  EXPECT_EQ(accuracy_figure(Language::Urdu, ModelClass::Medium), (AccuracyFigure{0, 2, 24, 43}));
  EXPECT_EQ(accuracy_figure(Language::Bengali, ModelClass::Base), (AccuracyFigure{1, 3, 113, 113}));
  EXPECT_EQ(accuracy_figure(Language::Hindi, ModelClass::Small), (AccuracyFigure{1, 2, 61, 61}));
}

TEST(AccuracyText, OneSentencePerCategory) {
  const struct {
    Language language;
    ModelClass model_class;
    std::string_view text;
  } cases[] = {
      {Language::English, ModelClass::Small,
       "English: strong on this model, about 8% word error rate (measured on read speech; expect a little worse "
       "when dictating)."},
      {Language::French, ModelClass::Base,
       "French: usable for drafting, about 31% of words may need a quick fix (measured on read speech; expect a "
       "little worse when dictating). A larger model or your own cloud endpoint does better."},
      {Language::Urdu, ModelClass::Small,
       "Urdu: rough on this model, about 34 to 44% word error rate (measured on our own dictation recordings). A "
       "larger model or your own cloud endpoint is recommended."},
      {Language::Bengali, ModelClass::Tiny,
       "Bengali: not usable on this model, about 108% word error rate (measured on read speech; expect a little "
       "worse when dictating). Use a larger model or your own cloud endpoint."},
  };
  for (const auto& c : cases) EXPECT_EQ(accuracy_text(c.language, c.model_class), c.text);
}

TEST(NextStep, ChoiceAndSentenceForEachStatus) {
  const struct {
    Language language;
    ModelClass model_class;
    MachineProfile profile;
    std::string_view model;  // empty: none
    NextStepStatus status;
    bool still_rough;
    std::string_view text;
  } cases[] = {
      {Language::English, ModelClass::Medium, machine(16384, CpuClass::Fast), "", NextStepStatus::NoImprovement, false,
       "English: nothing larger measurably improves this, so stay where you are."},
      {Language::Bengali, ModelClass::Base, machine(16384, CpuClass::Fast, true), "", NextStepStatus::NoImprovement,
       true,
       "Bengali: no model we ship reaches usable quality here, so your own cloud endpoint is the honest option."},
      // Small and Medium both fit and are as rough; Small is the smaller download.
      {Language::Hindi, ModelClass::Base, machine(16384, CpuClass::Fast), "whisper-small", NextStepStatus::Fits,
       true,
       "Hindi: whisper-small takes this from about 104% to about 61% word error rate, a 465 MB download. Even then "
       "it stays rough, so your own cloud endpoint is worth weighing."},
      {Language::French, ModelClass::Tiny, machine(16384, CpuClass::Slow), "whisper-base", NextStepStatus::Fits,
       false, "French: whisper-base takes this from about 43% to about 31% word error rate, a 141 MB download."},
      {Language::French, ModelClass::Base, machine(16384, CpuClass::Slow), "whisper-small", NextStepStatus::TooSlow,
       false,
       "French: whisper-small takes this from about 31% to about 16% word error rate, a 465 MB download. It runs at "
       "about 12.4 seconds per 10 seconds of speech on this machine, against a 6 second target, so dictation will "
       "feel slower."},
      // An unmeasured processor is timed as twice the fast one.
      {Language::Arabic, ModelClass::Small, machine(16384, CpuClass::NotMeasured), "whisper-medium-q5",
       NextStepStatus::TooSlow, false,
       "Arabic: whisper-medium-q5 takes this from about 29% to about 19% word error rate, a 514 MB download. It "
       "runs at about 11.7 seconds per 10 seconds of speech on this machine, against a 2 second target, so "
       "dictation will feel slower."},
      // Without memory for any larger model, needing graphics hardware ranks before lacking memory.
      {Language::Hindi, ModelClass::Base, machine(4446, CpuClass::Mid), "whisper-large-v3-turbo-q5",
       NextStepStatus::NeedsGpu, true,
       "Hindi: whisper-large-v3-turbo-q5 takes this from about 104% to about 31% word error rate, a 547 MB "
       "download. It needs GPU acceleration, which this build does not have yet, so it is not offered on processor "
       "alone. Until then, your own cloud endpoint is the reliable route."},
      {Language::Hindi, ModelClass::Base, machine(4446, CpuClass::Mid, true), "whisper-large-v3-turbo-q5",
       NextStepStatus::NotEnoughMemory, true,
       "Hindi: whisper-large-v3-turbo-q5 takes this from about 104% to about 31% word error rate, a 547 MB "
       "download. This machine does not have the memory to run it. Until then, your own cloud endpoint is the "
       "reliable route."},
      {Language::Urdu, ModelClass::Small, machine(16384, CpuClass::Mid, true), "whisper-large-v3-turbo-q5",
       NextStepStatus::Fits, true,
       "Urdu: whisper-large-v3-turbo-q5 takes this from about 34% to about 14% on Urdu alone, with mixed Urdu and "
       "English unchanged at about 44%, a 547 MB download. Even then it stays rough, so your own cloud endpoint is "
       "worth weighing."},
      {Language::Urdu, ModelClass::Tiny, machine(16384, CpuClass::Mid, true), "whisper-base", NextStepStatus::Fits,
       true,
       "Urdu: whisper-base takes this from about 71 to 79% down to about 50 to 61%, a 141 MB download. Even then it "
       "stays rough, so your own cloud endpoint is worth weighing."},
  };
  for (const auto& c : cases) {
    const NextStepChoice choice = next_step_choice(c.language, c.model_class, c.profile);
    EXPECT_EQ(choice.model != nullptr ? choice.model->id : "", c.model) << c.text;
    EXPECT_EQ(choice.status, c.status) << c.text;
    EXPECT_EQ(choice.still_rough, c.still_rough) << c.text;
    EXPECT_EQ(next_step_text(c.language, c.model_class, choice), c.text);
  }
}

TEST(NextStep, EstimateAndTargetOfTheChosenModel) {
  const NextStepChoice hindi = next_step_choice(Language::Hindi, ModelClass::Base, machine(16384, CpuClass::Fast));
  EXPECT_EQ(hindi.estimate_s, 1.98f);
  EXPECT_EQ(hindi.target_s, 8.0f);
  EXPECT_EQ(hindi.figure, (AccuracyFigure{1, 2, 61, 61}));

  const NextStepChoice arabic =
      next_step_choice(Language::Arabic, ModelClass::Small, machine(16384, CpuClass::Mid));
  EXPECT_EQ(arabic.estimate_s, 5.87f * 2.0f);
  EXPECT_EQ(arabic.target_s, 2.0f);
}

}  // namespace
}  // namespace sprelo
