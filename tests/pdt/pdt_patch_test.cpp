#include "pdt/pdt_patch.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplaceWord, OnlySpacesSeparateAndEveryOtherByteStays) {
  const struct {
    const char* line;
    int word;
    std::int32_t value;
    const char* expected;
  } cases[] = {
      {"a b c d e f g h i j k l m n o", 13, 0, "a b c d e f g h i j k l 0 n o"},
      {"1 2 3 4 5 6 7 8 9 10 11 12 250 14", 13, 0, "1 2 3 4 5 6 7 8 9 10 11 12 0 14"},
      {"   a b c d e f g h i j k l m", 13, 0, "   a b c d e f g h i j k l 0"},
      {"a  b   c d e f g h i j k l  m  n", 13, 0, "a  b   c d e f g h i j k l  0  n"},
      {"a b c d e f g h i j k l m   ", 13, 0, "a b c d e f g h i j k l 0   "},
      {"a b c d e f g h i j k l m\tx\ty n", 13, 0, "a b c d e f g h i j k l 0 n"},
      {"a\tb c d e f g h i j k l m n", 13, 0, "a\tb c d e f g h i j k l m 0"},
      {"a b c", 2, -17, "a -17 c"},
      {"a b c", 1, 2147483647, "2147483647 b c"},
      // Without the word the line comes back as it was.
      {"a b c d e f g h i j k l", 13, 0, "a b c d e f g h i j k l"},
      {"a b c d e f g h i j k l      ", 13, 0, "a b c d e f g h i j k l      "},
      {"", 13, 0, ""},
      {"     ", 13, 0, "     "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replaceWord(c.line, c.word, c.value), c.expected) << '"' << c.line << "\" word " << c.word;
  }
}

}  // namespace
