#include "core/stt.h"

#include <gtest/gtest.h>

#include "tests/support/assets.h"
#include "tests/support/files.h"

namespace sprelo {
namespace {

TEST(Stt, LoadsTheMultilingualTinyModelOnTheCpu) {
  SPRELO_REQUIRE_ASSET("models/for-tests-ggml-tiny.bin");
  auto model = load_whisper_model(testing::asset_path("models/for-tests-ggml-tiny.bin"));
  ASSERT_TRUE(model.has_value()) << fmt_engine_error(model.error());
  EXPECT_TRUE(model_is_multilingual(*model));
}

TEST(Stt, AMissingModelFileIsAnSttError) {
  testing::TempDir dir;
  auto model = load_whisper_model(dir.path() / "missing.bin");
  ASSERT_FALSE(model.has_value());
  EXPECT_EQ(fmt_engine_error(model.error()), "stt: model load: Failed to create a new whisper context.");
}

}  // namespace
}  // namespace sprelo
