/*
 * Splits whole command lines with splitCommandLine and compares the arguments, the program name
 * being the first.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CommandLine, SplitsAWholeCommandLine) {
  const struct {
    const char* line;
    // Quotes vanish and join what they touch, so a"b c"d is the one argument ab cd, but a pair
    // standing alone gives an empty argument.
    std::vector<std::string> arguments;
  } cases[] = {
      {"prog", {"prog"}},
      {"prog /v /V \"/V\"", {"prog", "/v", "/V", "/V"}},
      {"prog\t/L\x01/B  ", {"prog", "/L", "/B"}},
      {"prog \"two words\" x", {"prog", "two words", "x"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog \"\"/V\"\"", {"prog", "/V"}},
      {"prog \"a\"\"b\"", {"prog", "ab"}},
      {"prog \"unclosed text", {"prog", "unclosed text"}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog -V /V/L /V. /verbose", {"prog", "-V", "/V/L", "/V.", "/verbose"}},
      {"  prog", {"prog"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.arguments) << c.line;
}

}  // namespace
}  // namespace platform
