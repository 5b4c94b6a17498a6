#include "core/models/json.h"

#include <gtest/gtest.h>

namespace sprelo {
namespace {

const Recommendation BASE{.id = "whisper-base",
                          .file = "ggml-base.bin",
                          .bytes = 147'951'465,
                          .reason = "why",
                          .quality = "how good",
                          .present = false};

constexpr std::string_view BASE_JSON =
    R"({"id":"whisper-base","file":"ggml-base.bin","bytes":147951465,"reason":"why","quality":"how good","present":false})";

TEST(ModelsJson, PairAdviceKeysInOrderAbsentValuesAsNull) {
  PairAdvice fine;
  fine.languages = {Language::English};
  fine.recommended = BASE;
  EXPECT_EQ(pair_advice_json(fine), std::string(R"({"fix":"fine","message":"","action":null,"select_first":null,)") +
                                        R"("serving":null,"languages":["English"],"recommended":)" +
                                        std::string(BASE_JSON) + "}");

  PairAdvice restart{.fix = PairFix::Restart,
                     .message = "Restart \"now\"",
                     .action = "Restart Sprelo now",
                     .select_first = "whisper-small",
                     .serving = "ggml-small.bin",
                     .languages = {Language::Urdu, Language::English},
                     .recommended = BASE};
  EXPECT_EQ(pair_advice_json(restart),
            std::string(R"({"fix":"restart","message":"Restart \"now\"","action":"Restart Sprelo now",)") +
                R"("select_first":"whisper-small","serving":"ggml-small.bin","languages":["Urdu","English"],)" +
                R"("recommended":)" + std::string(BASE_JSON) + "}");
}

TEST(ModelsJson, ModelStatusKeysInOrder) {
  const ModelStatus status{
      .has_stt_model = true,
      .installed = {{"my-own", "mine.bin", 12, "Unknown"}, {"whisper-base", "ggml-base.bin", 147'951'465, "Ok"}},
      .recommended = BASE,
      .hardware = {8192, 8, "not yet measured", false, std::nullopt, false},
      .models_dir = "C:\\Users\\me\\AppData\\Local\\Sprelo\\models",
  };
  EXPECT_EQ(model_status_json(status),
            std::string(R"({"has_stt_model":true,"installed":[{"id":"my-own","file":"mine.bin","bytes":12,)") +
                R"("integrity":"Unknown"},{"id":"whisper-base","file":"ggml-base.bin","bytes":147951465,)" +
                R"("integrity":"Ok"}],"recommended":)" + std::string(BASE_JSON) +
                R"(,"hardware":{"total_ram_mb":8192,"logical_cores":8,"cpu_class":"not yet measured",)" +
                R"("cpu_measured":false,"gpu_backend":null,"gpu_observed":false},)" +
                R"("models_dir":"C:\\Users\\me\\AppData\\Local\\Sprelo\\models"})");

  ModelStatus empty = status;
  empty.installed.clear();
  empty.hardware.gpu_backend = "Vulkan0";
  const std::string text = model_status_json(empty);
  EXPECT_NE(text.find(R"("installed":[],)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("gpu_backend":"Vulkan0")"), std::string::npos) << text;
}

}  // namespace
}  // namespace sprelo
