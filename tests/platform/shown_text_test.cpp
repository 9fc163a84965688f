#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

// The terminal's form is maskControlCharacters (terminal_text.h), whose own
// test holds its cases.
TEST(ShownText, EscapedAndMaskedFormsOfTheSameUnseenCharacters) {
  const struct {
    std::string_view text;
    std::string_view masked;   // a terminal's form
    std::string_view escaped;  // a page's form
  } cases[] = {
      {"a.map", "a.map", "a.map"},
      {"\x1b]0;t\x07.map", "?]0;t?.map", "\\x1b]0;t\\x07.map"},
      {std::string_view("\0\t\n\x7f", 4), "????", "\\x00\\x09\\x0a\\x7f"},
      {"\xc2\x9b" "2J", "?2J", "<U+009B>2J"},                              // C1 as UTF-8
      {"bad\xff\xfe.map", "bad\xff\xfe.map", "bad\\xff\\xfe.map"},         // not UTF-8: kept on a terminal
      {"\xe2\x80\xae" "pam.exe", "?pam.exe", "<U+202E>pam.exe"},  // right-to-left override
      {"\xd8\x9c\xe2\x81\xa6\xe2\x80\x8f", "???", "<U+061C><U+2066><U+200F>"},
      {"a\xe2\x80\x8b\xc2\xad\xf3\xa0\x80\x81", "a???", "a<U+200B><U+00AD><U+E0001>"},  // zero width, soft hyphen, tag
      {"\x9b" "2J\xa0", "?2J\xa0", "\\x9b2J\\xa0"},  // a raw C1 byte, CSI on an 8-bit terminal
      {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x97\xba", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x97\xba",
       "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x97\xba"},                 // printable UTF-8 stays
      {"a\\x.map<U+1>", "a\\x.map<U+1>", "a\\\\x.map\\x3cU+1>"},             // the escapes' own starts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskedText(c.text), c.masked) << c.text;
    EXPECT_EQ(escapedText(c.text), c.escaped) << c.text;
  }
}

// Names a planted folder could use to pass for one another.
TEST(ShownText, DifferentNamesAreNeverShownAlike) {
  const std::string_view names[] = {"bad\xff\xfe.map", "bad??.map", "bad\\xff\\xfe.map", "bad\n\r.map",
                                    "bad\\x0a\\x0d.map", "<U+202E>a.map", "\xe2\x80\xae" "a.map", "a.map",
                                    "\\x3cU+202E>a.map", "\xc2\x85.map", "<U+0085>.map", "\\x85.map", "\x85.map"};
  std::set<std::string> shown;
  for (const std::string_view name : names) EXPECT_TRUE(shown.insert(escapedText(name)).second) << escapedText(name);
}

}  // namespace
}  // namespace platform
