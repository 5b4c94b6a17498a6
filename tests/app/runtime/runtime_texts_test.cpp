/*
 * Checks three text builders by exact string: the short language tag shown on the pill, the log
 * line naming the machine a model is chosen for, and the line reporting settings applied live.
 */
#include "app/runtime/runtime_texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sprelo {
namespace {

TEST(RuntimeTexts, PillLanguageTag) {
  // Tags are upper-cased and cut to four characters, so "abcdef" gives "ABCD" and "zh-Hant" gives
  // "ZH-H"; an empty code stays empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ur", "UR"}, {"en", "EN"}, {"auto", "AUTO"}, {"abcdef", "ABCD"}, {"", ""}, {"zh-Hant", "ZH-H"}};
  for (const auto& [code, tag] : cases) EXPECT_EQ(pill_language_tag(code), tag) << code;
}

TEST(RuntimeTexts, ModelSelectionLineNamesTheMachine) {
  using Kind = ObservedGpuBackend::Kind;
  struct Case {
    std::optional<std::uint64_t> cpu_ms;
    ObservedGpuBackend gpu;
    bool need;
    std::string line;
  };
  // The rows fix the CPU bands at their edges: 900 ms is fast, 901 and 2200 are mid, 2201 is slow.
  // No measurement prints "not yet measured", and a GPU never observed prints "unheard".
  const std::vector<Case> cases = {
      {900, {Kind::NoneFound, ""}, false, "models: selecting for cpu=fast gpu=none need=false"},
      {901, {Kind::Named, "Vulkan0"}, true, "models: selecting for cpu=mid gpu=Vulkan0 need=true"},
      {2200, {Kind::NotObserved, ""}, false, "models: selecting for cpu=mid gpu=unheard need=false"},
      {2201, {Kind::NoneFound, ""}, false, "models: selecting for cpu=slow gpu=none need=false"},
      {std::nullopt, {Kind::NoneFound, ""}, false, "models: selecting for cpu=not yet measured gpu=none need=false"},
  };
  for (const Case& c : cases) EXPECT_EQ(model_selection_line(c.cpu_ms, c.gpu, c.need), c.line);
}

TEST(RuntimeTexts, AppliedLiveLineOwesARestartOnlyWhenTold) {
  // With the third argument false, no restart clause is added. With it true, the sentence about
  // the whisper context is appended after the bidi value.
  EXPECT_EQ(applied_live_line("F9", false, false), "settings: applied live (hotkey = F9, bidi = false)");
  EXPECT_EQ(applied_live_line("F9", true, true),
            "settings: applied live (hotkey = F9, bidi = true); model/threads changed — restart owed, whisper "
            "context cannot be swapped in place");
}

}  // namespace
}  // namespace sprelo
