#include "core/text/path_text.h"

#include <gtest/gtest.h>

namespace sprelo {
namespace {

TEST(PathText, APathThatIsNotUnicodeHasOnlyALossyText) {
  EXPECT_EQ(unicode_path_text("models/caf\u00E9.bin"), "models/caf\u00E9.bin");
  EXPECT_EQ(lossy_path_text("models/caf\u00E9.bin"), "models/caf\u00E9.bin");
#ifndef _WIN32
  EXPECT_EQ(unicode_path_text("models/\xFF.bin"), std::nullopt);
  EXPECT_EQ(lossy_path_text("models/\xFF.bin"), "models/\uFFFD.bin");
#endif
}

}  // namespace
}  // namespace sprelo
