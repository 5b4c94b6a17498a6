#include "core/text/utf16.h"

#include <gtest/gtest.h>

namespace sprelo {
namespace {

TEST(Utf16, UnitsReadBackAsUtf8WithLoneSurrogatesReplaced) {
  const struct {
    std::u16string units;
    std::string text;
  } cases[] = {
      {u"", ""},
      {u"en-US", "en-US"},
      {u"caf\u00E9 \u0627", "caf\u00E9 \u0627"},
      {u"\U0001F600", "\U0001F600"},  // a surrogate pair
      {{u'a', char16_t(0xD800), u'b'}, "a\uFFFDb"},
      {{u'a', char16_t(0xDC00)}, "a\uFFFD"},
      {{char16_t(0xD83D)}, "\uFFFD"},                         // a lead at the very end
      {{char16_t(0xDE00), char16_t(0xD83D)}, "\uFFFD\uFFFD"},  // trail before lead is no pair
      {{u'x', u'\0', u'y'}, std::string("x\0y", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_from_utf16(c.units), c.text) << "text of " << ::testing::PrintToString(c.text);
  }
}

TEST(Utf16, Utf8BecomesUnitsWithInvalidBytesReplaced) {
  EXPECT_EQ(utf16_from_utf8("Local\\Sprelo"), u"Local\\Sprelo");
  EXPECT_EQ(utf16_from_utf8("\u00E9\U0001F600"), u"\u00E9\U0001F600");
  EXPECT_EQ(utf16_from_utf8("a\xFF" "b"), u"a\uFFFDb");
}

}  // namespace
}  // namespace sprelo
