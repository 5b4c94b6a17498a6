#include "core/speech/gpu_backend_watch.h"

#include <gtest/gtest.h>

namespace sprelo {
namespace {

using Kind = ObservedGpuBackend::Kind;

TEST(GpuBackendWatch, ReadsTheBackendLineOfTheLibraryDuringALoad) {
  const struct {
    const char* line;
    ObservedGpuBackend observed;
  } cases[] = {
      {"whisper_backend_init_gpu: using Vulkan0 backend\n", {Kind::Named, "Vulkan0"}},
      {"whisper_backend_init_gpu:   using  CUDA0   backend  ", {Kind::Named, "CUDA0"}},
      {"whisper_backend_init_gpu: using backend\n", {Kind::Named, ""}},
      {"whisper_backend_init_gpu: no GPU found\n", {Kind::NoneFound, ""}},
      {"whisper_backend_init_gpu: using Metal\n", {Kind::NotObserved, ""}},
      {"whisper_backend_init_gpu using Vulkan0 backend\n", {Kind::NotObserved, ""}},
      {"whisper_init_state: using Vulkan0 backend\n", {Kind::NotObserved, ""}},
      {"whisper_backend_init_gpu:", {Kind::NotObserved, ""}},
  };
  for (const auto& c : cases) {
    GpuBackendWatch watch;
    watch.begin_load();
    watch.observe_log_line(c.line);
    EXPECT_EQ(watch.observed(), c.observed) << c.line;
  }
}

TEST(GpuBackendWatch, IgnoresLinesOutsideALoadAndEndsEverySuccessfulLoadWithNoneFound) {
  GpuBackendWatch watch;
  watch.observe_log_line("whisper_backend_init_gpu: using Vulkan0 backend\n");
  EXPECT_EQ(watch.observed().kind, Kind::NotObserved);

  watch.begin_load();
  watch.observe_log_line("whisper_backend_init_gpu: using Vulkan0 backend\n");
  watch.end_load(false);
  EXPECT_EQ(watch.observed(), (ObservedGpuBackend{Kind::Named, "Vulkan0"}));

  watch.begin_load();
  watch.end_load(true);
  EXPECT_EQ(watch.observed().kind, Kind::NoneFound);

  watch.observe_log_line("whisper_backend_init_gpu: using Vulkan0 backend\n");
  EXPECT_EQ(watch.observed().kind, Kind::NoneFound);
}

}  // namespace
}  // namespace sprelo
