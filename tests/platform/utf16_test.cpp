/*
 * Takes UTF-16 through UTF-8 and back, lone surrogates included, then pins the exact bytes and
 * replacement characters each direction gives.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Utf16, RoundTripsEveryKindOfCodeUnit) {
  const std::u16string samples[] = {
      u"", u"plain", u"\u00e9t\u00e9 \u0159", u"\U0001F600 smile", u"lone \xd800 high", u"lone \xdc00 low",
      std::u16string(1, u'\xdbff') + u"x",
  };
  for (const std::u16string& text : samples) EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(text)), text);
}

TEST(Utf16, EncodesAsUtf8AndReplacesBytesThatAreNot) {
  EXPECT_EQ(utf16ToUtf8(u"\u00e9\U0001F600"), "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xd800')), "\xed\xa0\x80");
  EXPECT_EQ(utf8ToUtf16("a\xff" "b"), u"a\ufffd" u"b");
  // Each byte of the overlong pair gets its own U+FFFD, so two bytes give two characters.
  EXPECT_EQ(utf8ToUtf16("\xc0\xaf"), u"\ufffd\ufffd");
}

}  // namespace
}  // namespace platform
