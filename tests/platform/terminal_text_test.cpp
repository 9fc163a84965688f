#include "platform/terminal_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(MaskControlCharacters, EachControlCharacterBecomesOneQuestionMark) {
  const struct {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"a.map", "a.map"},
      {"\x1b]0;title\x07.map", "?]0;title?.map"},           // ESC and BEL
      {std::string_view("\0\t\n\r\x1f", 5), "?????"},          // C0 controls, NUL included
      {"\x7f.map", "?.map"},                                  // DEL
      {"\xc2\x9b" "2J\xc2\x80\xc2\x9f", "?2J??"},             // C1 controls as UTF-8
      {"\xc2\xa0\xc3\xa9\xe2\x82\xac", "\xc2\xa0\xc3\xa9\xe2\x82\xac"},  // printable UTF-8 stays
      {"\x9b" "2J", "?2J"},                                   // a raw C1 byte: CSI on an 8-bit terminal
      {"a\x80\x9f\xc2", "a??\xc2"},                           // C1 bytes not part of UTF-8; a cut lead stays
      {"\xe2\x80\x9b", "\xe2\x80\x9b"},                         // 0x9B inside a valid character stays
      {"\xa0\xff\xc0\xaf", "\xa0\xff\xc0\xaf"},                   // other bytes that are no UTF-8 stay
      {"gpj.\xe2\x80\xaemap", "gpj.?map"},                    // U+202E RIGHT-TO-LEFT OVERRIDE
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "????"},  // U+202A to U+202D
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "????"},  // isolates U+2066 to U+2069
      {"a\xe2\x80\x8b\xe2\x80\x8d\xef\xbb\xbf\xc2\xad.map", "a????.map"},  // zero widths, BOM, soft hyphen
      {"\xe2\x80\xa8\xf3\xa0\x80\x81", "??"},                 // line separator; a tag
      {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5", "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5"},  // neighbours stay
  };
  for (const auto& c : cases) EXPECT_EQ(maskControlCharacters(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace platform
