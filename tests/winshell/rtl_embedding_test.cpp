#include "winshell/rtl_embedding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sprelo {
namespace {

TEST(RtlEmbedding, WrapsOnlyMixedTextThatStartsRightToLeft) {
  const std::string arabic = "\u0645\u0631\u062D\u0628\u0627";  // مرحبا
  const std::string urdu = "\u06CC\u06C1";                      // یہ (Arabic block)
  const struct {
    std::string name;
    std::string text;
    bool mixed;
    std::optional<TextDirection> first;
    bool wrapped;
  } cases[] = {
      {"Arabic with a brand name", arabic + " Sprelo \u2713", true, TextDirection::RightToLeft, true},
      {"digits and marks first", "12, " + urdu + " Windows", true, TextDirection::RightToLeft, true},
      {"Hebrew with a Latin-1 letter", "\u05E9\u05DC\u05D5\u05DD caf\u00E9", true, TextDirection::RightToLeft, true},
      {"presentation forms", "\uFEFB ok", true, TextDirection::RightToLeft, true},
      {"Arabic alone", arabic + " " + arabic, false, TextDirection::RightToLeft, false},
      {"English with an Arabic word", "hello " + arabic, true, TextDirection::LeftToRight, false},
      {"Latin Extended-B first", "\u0180 " + arabic, true, TextDirection::LeftToRight, false},
      {"Devanagari is neutral", "\u0928\u092E\u0938\u094D\u0924\u0947 " + arabic, false, TextDirection::RightToLeft,
       false},
      {"no strong character", "12 \u2713", false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_mixed_direction(c.text), c.mixed);
    EXPECT_EQ(first_strong_direction(c.text), c.first);
    const auto wrapped = wrap_rtl_embedding(c.text);
    if (c.wrapped) {
      EXPECT_EQ(wrapped, "\u202B" + c.text + "\u202C");
    } else {
      EXPECT_FALSE(wrapped.has_value());
    }
  }
}

}  // namespace
}  // namespace sprelo
