/*
 * Raises fatal errors on purpose and checks their kind, their message and the layout of the
 * formatted report.
 */
#include "session/fatal_error.h"

#include <gtest/gtest.h>

#include <regex>

#include "fixtures/expect_fatal.h"

namespace {

TEST(FatalError, ReportHasTheSiteTheKindAndTheStack) {
  try {
    raiseConversionError("$G");
    FAIL() << "no error raised";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.kind, ErrorKind::ConversionError);
    EXPECT_EQ(error.message, "\"$G\" is an invalid integer");
    ASSERT_FALSE(error.stack.empty());
    // The line end is passed in, so the pattern below can be written with "\n" on any platform.
    const std::string report = formatFatalReport(error, "\n");
    const std::regex form(
        "An unhandled exception occurred at \\$([0-9A-F]{8}):\n"
        "ConversionError: \"\\$G\" is an invalid integer\n"
        "(  \\$[0-9A-F]{8}\n)+\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(report, match, form)) << report;
    // The right side is the start of the third line, after two line ends. The two spaces keep the
    // search from matching the address in the first line.
    EXPECT_EQ(report.find("  $" + match[1].str()), report.find('\n', report.find('\n') + 1) + 1)
        << "the first stack line is the failing location";
  }
}

TEST(FatalError, FixedMessages) {
  EXPECT_TRUE(raisesFatal([] { raiseListIndexError(-1); }, ErrorKind::ListIndexError, "List index (-1) out of bounds"));
  EXPECT_TRUE(raisesFatal([] { raiseRangeError(); }, ErrorKind::RangeError, "Range check error"));
}

}  // namespace
