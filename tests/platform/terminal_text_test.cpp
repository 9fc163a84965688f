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
      {"\x9b\xc2", "\x9b\xc2"},                               // bytes that are no UTF-8 control stay
  };
  for (const auto& c : cases) EXPECT_EQ(maskControlCharacters(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace platform
